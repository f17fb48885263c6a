// The display a run draws into: the object a program's module finds as
// `Module.vortelle`. This is the whole of what the module and the page say
// to each other; the module's side (host/web/web.cpp) calls these and
// nothing else:
//
//   outputWidth(), outputHeight()  the canvas's size in device pixels
//   zoom()                         the fixed zoom asked for, 0 to fit
//   present(rgba, width, height, x, y, w, h, sharpX, sharpY, filter)
//                                  a new screen (width x height RGBA) to be
//                                  shown in the rectangle x, y, w, h of the
//                                  canvas; filter is 'sharp', 'nearest' or
//                                  'smooth', and sharp enlarges by the whole
//                                  factors sharpX, sharpY before smoothing;
//                                  rgba is the module's memory, valid only
//                                  during the call
//   nextKey()                      the next key event {key, shift, ctrl,
//                                  alt} (KeyboardEvent.key and the
//                                  modifiers that count: AltGr is none of
//                                  them), or null
//   snapshotRequest()              a snapshot file name asked for, or null
//   stopRequested()                whether the run is to end
//   clock(seconds)                 the run's clock, as it goes
//   tone(hz, seconds)              a tone after those already playing
//   wait(ms, wakeUp)               back to the browser for up to ms (0: just
//                                  let it draw and take events); a key or
//                                  a stop calls wakeUp sooner
// Whether every pixel of an RGBA frame is black.
function blank(rgba) {
  for (let i = 0; i < rgba.length; i += 4) {
    if (rgba[i] || rgba[i + 1] || rgba[i + 2]) {
      return false;
    }
  }
  return true;
}

// The tone's one audio context, made on the first tone or the first user
// gesture (browsers start it suspended before one).
export const sound = {
  context: null,
  oscillators: 0,  // started so far
  resume() {
    if (this.context && this.context.state === 'suspended') {
      this.context.resume().catch(() => {});
    }
  },
  play(hz, seconds, after) {
    try {
      this.context = this.context || new AudioContext();
      const audio = this.context;
      const start = Math.max(audio.currentTime, after || 0);
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      oscillator.type = 'square';
      oscillator.frequency.value = hz;
      gain.gain.value = 0.08;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start(start);
      oscillator.stop(start + seconds);
      this.oscillators++;
      return start + seconds;
    } catch (e) {
      return after;  // no sound on this browser: the program goes on silently
    }
  },
};

// A display on `canvas` for `run`; `state` is the page's record of the run
// (frames, clock, first frame), read by its tests.
export function makeDisplay(canvas, run, state) {
  const source = document.createElement('canvas');
  const sharp = document.createElement('canvas');
  const keys = [];
  let waker = null;
  let snapshot = null;
  let toneEnd = 0;
  let picture = null;  // the screen's pixels, kept between frames
  const display = {
    active: true,
    program: run.program,
    source,  // the last screen, one canvas pixel per screen pixel
    onFirstFrame() {},  // the page's: called as the first picture is shown
    zoom: () => (run.zoom ? Number(run.zoom) : 0),
    outputWidth: () => canvas.width,
    outputHeight: () => canvas.height,
    present(rgba, width, height, x, y, w, h, sharpX, sharpY, filter) {
      if (!display.active) {
        return;
      }
      if (run.zoom && (canvas.width !== w || canvas.height !== h)) {
        canvas.width = w;
        canvas.height = h;
      }
      if (!picture || picture.width !== width || picture.height !== height) {
        source.width = width;
        source.height = height;
        picture = new ImageData(width, height);
      }
      picture.data.set(rgba);
      source.getContext('2d').putImageData(picture, 0, 0);
      const out = canvas.getContext('2d');
      out.fillStyle = '#000';
      out.fillRect(0, 0, canvas.width, canvas.height);
      let image = source;
      if (filter === 'sharp' && (sharpX > 1 || sharpY > 1)) {
        // Whole multiples first, then smoothing over the rest only.
        sharp.width = width * sharpX;
        sharp.height = height * sharpY;
        const s = sharp.getContext('2d');
        s.imageSmoothingEnabled = false;
        s.drawImage(source, 0, 0, sharp.width, sharp.height);
        image = sharp;
      }
      out.imageSmoothingEnabled = filter !== 'nearest';
      out.imageSmoothingQuality = 'medium';
      out.drawImage(image, x, y, w, h);
      state.frames++;
      if (state.firstFrameMs === null) {
        state.firstFrameMs = performance.now() - state.loadedAt;
        display.onFirstFrame();
      }
      if (state.firstDrawnMs === null && !blank(rgba)) {
        state.firstDrawnMs = performance.now() - state.loadedAt;
      }
    },
    pushKey(key, {shift = false, ctrl = false, alt = false} = {}) {
      keys.push({key, shift, ctrl, alt});
      display.wake();
    },
    nextKey: () => keys.shift() || null,
    // A snapshot of the screen into the current folder, so that it joins
    // the downloads: the format by the extension (.png, .txt, .json, .pgm).
    requestSnapshot(name) {
      snapshot = name;
      display.wake();
    },
    snapshotRequest() {
      const name = snapshot;
      snapshot = null;
      return name;
    },
    clock(seconds) {
      state.clock = seconds;
    },
    stopRequested: () => !display.active,
    stop() {
      display.active = false;
      display.wake();
    },
    wake() {
      if (waker) {
        const w = waker;
        waker = null;
        w();
      }
    },
    wait(ms, wakeUp) {
      // The program goes on inside this call; when it ends, the module's
      // exit comes back here as an ExitStatus, after onExit has run.
      const resume = () => {
        try {
          wakeUp();
        } catch (e) {
          if (!e || e.name !== 'ExitStatus') {
            throw e;
          }
        }
      };
      if (!display.active || keys.length) {
        setTimeout(resume, 0);
        return;
      }
      let done = false;
      const once = () => {
        if (!done) {
          done = true;
          waker = null;
          resume();
        }
      };
      waker = once;
      if (ms <= 0) {
        // A message comes back without the few milliseconds a zero timeout
        // costs, and still lets the browser draw and take events.
        const channel = new MessageChannel();
        channel.port1.onmessage = once;
        channel.port2.postMessage(0);
      } else {
        setTimeout(once, ms);
      }
    },
    tone(hz, seconds) {
      if (display.active) {
        toneEnd = sound.play(hz, seconds, toneEnd);
      }
    },
  };
  return display;
}
