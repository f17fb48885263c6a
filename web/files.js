// The files of a run: the sample package and the files added on the page,
// written into each run's current folder, and the files the run writes,
// offered as downloads. Names from outside (dropped files, the program's
// own) are keys of Maps only.
export const FOLDER = '/dos';
// Where the programs look for the 8 x 16 font; the page puts it there.
const FONT_PATH = '/usr/share/consolefonts/default8x16.psf.gz';
export const MAX_ADDED_BYTES = 64 << 20;

let packageFiles = null;  // name -> bytes, fetched once
let font = null;
export const added = new Map();  // files dropped or chosen: name -> bytes
export const downloads = new Map();  // name -> {url, size, stamp, blob}

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error('cannot load ' + url + ': ' + response.status);
  }
  return new Uint8Array(await response.arrayBuffer());
}

export async function loadPackage() {
  if (packageFiles) {
    return;
  }
  const response = await fetch('package/files.json');
  if (!response.ok) {
    throw new Error('cannot load package/files.json: ' + response.status);
  }
  const names = await response.json();
  const files = new Map();
  await Promise.all(names.map(async (name) => files.set(name, await fetchBytes('package/' + name))));
  font = await fetchBytes('font.psf');
  packageFiles = files;
}

// The name a file is kept under in a run's folder. The module's file system
// keeps a folder's entries as the properties of an object, so a name that is
// a member of every object (`hasOwnProperty`, `__proto__`) would break it;
// such a name goes in in capitals, which DOS reads as the same name.
export function folderName(name) {
  return name in Object.prototype ? name.toUpperCase() : name;
}

// Whether a DOS program could open a file of this name (the reason if not).
export function refusedName(name) {
  if (!/^[^\/\\\u0000-\u001f:*?"<>|]{1,64}$/.test(name) || name === '.' || name === '..') {
    return 'not a name a DOS program can open';
  }
  return null;
}

// Files dropped or chosen: each joins the added files, or is refused with
// its reason. Returns the refusals.
export async function addFiles(fileList) {
  const refused = [];
  let total = [...added.values()].reduce((n, b) => n + b.length, 0);
  for (const file of fileList) {
    const name = file.name;
    const reason = refusedName(name);
    if (reason) {
      refused.push(name + ': ' + reason);
      continue;
    }
    const before = added.has(name) ? added.get(name).length : 0;
    if (total - before + file.size > MAX_ADDED_BYTES) {
      refused.push(name + ': more than ' + (MAX_ADDED_BYTES >> 20) + ' MB of files in all');
      continue;
    }
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      total += bytes.length - before;
      added.set(name, bytes);
    } catch (e) {
      refused.push(name + ': cannot be read (' + e.message + ')');
    }
  }
  return refused;
}

function fileStamp(FS, path) {
  const st = FS.stat(path);
  return st.size + ':' + (st.mtime instanceof Date ? st.mtime.getTime() : st.mtime);
}

// Puts the font, the package and the added files into a module's file
// system, and returns the stamps of the folder's files (name -> stamp).
export function fillFolder(FS) {
  FS.mkdirTree('/usr/share/consolefonts');
  FS.writeFile(FONT_PATH, font);
  FS.mkdirTree(FOLDER);
  for (const files of [packageFiles, added]) {
    for (const [name, bytes] of files) {
      FS.writeFile(FOLDER + '/' + folderName(name), bytes);
    }
  }
  FS.chdir(FOLDER);
  const stamps = new Map();
  for (const name of FS.readdir(FOLDER)) {
    if (name !== '.' && name !== '..') {
      stamps.set(name, fileStamp(FS, FOLDER + '/' + name));
    }
  }
  return stamps;
}

// ---- PNG files, compressed by the browser ---------------------------------
const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes, crc = 0xffffffff) {
  for (let i = 0; i < bytes.length; i++) {
    crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  }
  return crc;
}

async function throughStream(bytes, stream) {
  const out = new Response(new Blob([bytes]).stream().pipeThrough(stream));
  return new Uint8Array(await out.arrayBuffer());
}

const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

// The same PNG (the same chunks, the same filtered rows) with its image
// data deflated by the browser: the module writes PNGs without compression.
// Anything but a well-formed PNG is returned as it is.
export async function compressPng(bytes) {
  if (typeof CompressionStream !== 'function' || bytes.length < 8 ||
      PNG_SIGNATURE.some((b, i) => bytes[i] !== b)) {
    return bytes;
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const chunks = [];
  const data = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (at + 12 + length > bytes.length) {
      return bytes;
    }
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IDAT') {
      if (!data.length) {
        chunks.push(['IDAT', null]);
      }
      data.push(body);
    } else {
      chunks.push([type, body]);
    }
    at += 12 + length;
  }
  if (!data.length) {
    return bytes;
  }
  let packed;
  try {
    const raw = await throughStream(new Blob(data), new DecompressionStream('deflate'));
    packed = await throughStream(raw, new CompressionStream('deflate'));
  } catch (e) {
    return bytes;
  }
  const parts = [new Uint8Array(PNG_SIGNATURE)];
  for (const [type, body] of chunks) {
    const content = body || packed;
    const chunk = new Uint8Array(12 + content.length);
    const out = new DataView(chunk.buffer);
    out.setUint32(0, content.length);
    for (let i = 0; i < 4; i++) {
      chunk[4 + i] = type.charCodeAt(i);
    }
    chunk.set(content, 8);
    out.setUint32(8 + content.length, (crc32(chunk.subarray(4, 8 + content.length)) ^ 0xffffffff) >>> 0);
    parts.push(chunk);
  }
  return new Uint8Array(await new Blob(parts).arrayBuffer());
}

// Files the run wrote since `before` (name -> stamp): new ones, and package
// files it changed, offered as downloads. Calls `shown` once the list is
// up to date.
export async function collectWritten(FS, before, shown) {
  let names;
  try {
    names = FS.readdir(FOLDER);
  } catch (e) {
    return;
  }
  for (const name of names) {
    if (name === '.' || name === '..') {
      continue;
    }
    const path = FOLDER + '/' + name;
    let stamp;
    try {
      if (!FS.isFile(FS.stat(path).mode)) {
        continue;
      }
      stamp = fileStamp(FS, path);
    } catch (e) {
      continue;
    }
    if (before.get(name) === stamp) {
      continue;
    }
    const known = downloads.get(name);
    if (known && known.stamp === stamp) {
      continue;
    }
    // Taken before anything waits, so that the next look sees it as known.
    const entry = {url: null, size: 0, stamp, blob: null};
    downloads.set(name, entry);
    let bytes = FS.readFile(path);
    if (/\.png$/i.test(name)) {
      bytes = await compressPng(bytes);
    }
    if (downloads.get(name) !== entry) {
      continue;  // a later look took a newer version
    }
    if (known && known.url) {
      URL.revokeObjectURL(known.url);
    }
    entry.blob = new Blob([bytes], {type: /\.png$/i.test(name) ? 'image/png' : ''});
    entry.url = URL.createObjectURL(entry.blob);
    entry.size = bytes.length;
  }
  shown();
}

// A file of the page's own (a recording) among the downloads.
export function offerDownload(name, blob) {
  const known = downloads.get(name);
  if (known && known.url) {
    URL.revokeObjectURL(known.url);
  }
  downloads.set(name, {url: URL.createObjectURL(blob), size: blob.size, stamp: 'page', blob});
}
