"""Pillow's PCX codec as a benchmark peer.

    pillow_pcx.py decode FILE ROUNDS PIXELS_OUT
        Decodes FILE with Pillow's PCX decoder called directly on the
        file's bytes and through Image.open and load; writes the decoded
        pixels (one byte a pixel, row after row) to PIXELS_OUT and prints
        the best seconds of one decode of each way.
    pillow_pcx.py encode PIXELS WIDTH HEIGHT ROUNDS BYTES_OUT
        Encodes the 8-bit picture in PIXELS with Pillow's PCX encoder
        called directly and through Image.save; writes the encoder's
        image data (no header, no palette) to BYTES_OUT and prints the
        best seconds of one encode of each way.
"""
import io
import sys
import time

from PIL import Image


def best(rounds, work):
    result = work()
    fastest = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        fastest = min(fastest, time.perf_counter() - start)
    return fastest, result


def decode(path, rounds, pixels_out):
    data = open(path, "rb").read()
    opened = Image.open(io.BytesIO(data))
    # The tile that the plug-in reads from the header: the decoder's name,
    # the picture's box, where the image data starts and the decoder's
    # arguments.
    name, box, offset, args = opened.tile[0]
    mode, size = opened.mode, opened.size
    body = data[offset:]

    def direct():
        image = Image.core.new(mode, size)
        decoder = Image._getdecoder(mode, name, args)
        decoder.setimage(image, box)
        decoder.decode(body)
        return image

    def through_open():
        picture = Image.open(io.BytesIO(data))
        picture.load()
        return picture

    direct_s, image = best(rounds, direct)
    open_s, picture = best(rounds, through_open)
    pixels = Image.Image()._new(image).tobytes()
    if pixels != picture.tobytes():
        sys.exit("the direct decoder and Image.open differ")
    open(pixels_out, "wb").write(pixels)
    print(direct_s, open_s)


def encode(path, width, height, rounds, bytes_out):
    picture = Image.frombytes("P", (width, height), open(path, "rb").read())
    stride = width + width % 2

    def direct():
        encoder = Image._getencoder("P", "pcx", ("P", 8))
        encoder.setimage(picture.im, (0, 0, width, height))
        chunks = []
        while True:
            _, status, chunk = encoder.encode(1 << 20)
            chunks.append(chunk)
            if status:
                return b"".join(chunks)

    def through_save():
        out = io.BytesIO()
        picture.save(out, "PCX")
        return out.getvalue()

    direct_s, data = best(rounds, direct)
    save_s, saved = best(rounds, through_save)
    if saved[128 : 128 + len(data)] != data:
        sys.exit("the direct encoder and Image.save differ")
    open(bytes_out, "wb").write(data)
    print(direct_s, save_s, stride)


if __name__ == "__main__":
    if sys.argv[1] == "decode":
        decode(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        encode(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
