// The page around the four programs: reads the run from the address or the
// chooser, gives each run a fresh module instance with the sample package
// (and the files added on the page) as its current folder, and shows it.
import {makeDisplay, sound} from './display.js';
import {added, addFiles, collectWritten, downloads, fillFolder, loadPackage,
        offerDownload} from './files.js';
import {PARAMETERS, queryOf, readQuery} from './query.js';

const $ = (id) => document.getElementById(id);
const canvas = $('canvas');
const screenBox = $('screen');
// What the page shows, also read by its tests.
const state = {
  status: 'idle', exitCode: null, finalText: '', errors: [], firstFrameMs: null,
  firstDrawnMs: null, lastKeyMs: null, endedMs: null, frames: 0, clock: 0, loadedAt: 0,
  get tones() {
    return sound.oscillators;
  },
  get audio() {
    return sound.context ? sound.context.state : 'none';
  },
};
window.vortelleState = state;

let current = null;  // the display of the run on the canvas, and its run
let currentRun = null;
const factories = new Map();
let recorder = null;

function showMessage(text, info) {
  const box = $('message');
  box.textContent = text;
  box.className = info ? 'info' : '';
  box.hidden = !text;
}

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const tag = document.createElement('script');
    tag.src = src;
    tag.onload = resolve;
    tag.onerror = () => reject(new Error('cannot load ' + src));
    document.head.appendChild(tag);
  });
}

async function factoryFor(program) {
  if (!factories.has(program)) {
    await loadScript(program + '.js');
    factories.set(program, window.VortelleProgram);
    window.VortelleProgram = undefined;
  }
  return factories.get(program);
}

// The time of day as VORTELLE_CLOCK writes it, to the hundredth.
function clockNow() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds()) + '.' +
         two(Math.floor(d.getMilliseconds() / 10));
}

function showDownloads() {
  const list = $('downloads');
  list.textContent = '';
  for (const [name, file] of downloads) {
    if (!file.url) {
      continue;
    }
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = file.url;
    link.download = name;
    link.textContent = name;
    item.append(link, ' (' + file.size + ' bytes)');
    list.appendChild(item);
  }
  $('downloads-none').hidden = list.children.length > 0;
}

function showAdded() {
  const list = $('added');
  list.textContent = '';
  for (const [name, bytes] of added) {
    const item = document.createElement('li');
    item.textContent = name + ' (' + bytes.length + ' bytes)';
    list.appendChild(item);
  }
}

async function add(fileList) {
  const refused = await addFiles(fileList);
  showAdded();
  showMessage(refused.length ? 'Not added:\n' + refused.join('\n') :
                               'Added; the files are in the current folder of the next run.',
              refused.length === 0);
}

// ---- a run ----------------------------------------------------------------
async function start(run) {
  if (current) {
    current.stop();  // the old run ends at its next wait
  }
  stopRecording();
  // The clock a run starts from is part of it, so that a copied link starts
  // the same run.
  run = {...run, startClock: run.clock || clockNow()};
  const display = makeDisplay(canvas, run, state);
  current = display;
  currentRun = run;
  const first = state.status === 'idle' || state.status === 'refused';
  Object.assign(state, {status: 'loading', exitCode: null, finalText: '', errors: [],
                        firstFrameMs: null, firstDrawnMs: null, lastKeyMs: null, endedMs: null,
                        frames: 0, clock: 0});
  // The first run is timed from the page's own start, later ones from the click.
  state.loadedAt = first ? 0 : performance.now();
  $('final-text').hidden = true;
  // What was said of the run before goes; what is said while this one loads
  // (a file refused meanwhile) stays, and so does the note of the loading
  // itself until the first picture.
  const loading = 'Loading ' + run.program + '...';
  showMessage(loading, true);
  display.onFirstFrame = () => {
    if ($('message').textContent === loading) {
      showMessage('');
    }
  };
  screenBox.classList.toggle('zoom', Boolean(run.zoom));
  fitCanvas();
  let factory;
  try {
    [factory] = await Promise.all([factoryFor(run.program), loadPackage()]);
  } catch (e) {
    state.status = 'failed';
    showMessage('The program could not be loaded: ' + e.message);
    return;
  }
  if (current !== display) {
    return;
  }
  const out = [];
  let before = new Map();
  let module = null;
  let poll = 0;
  let ending = null;
  const finish = (code) => {
    if (ending) {
      return;
    }
    clearInterval(poll);
    ending = (module ? collectWritten(module.FS, before, showDownloads) : Promise.resolve())
                 .then(() => {
                   if (current !== display) {
                     return;
                   }
                   stopRecording();
                   state.status = 'ended';
                   state.endedMs = performance.now();
                   state.exitCode = code;
                   state.finalText = out.join('\n');
                   const text = $('final-text');
                   text.textContent = state.finalText;
                   text.hidden = !state.finalText;
                   if (state.errors.length) {
                     showMessage(state.errors.join('\n'));
                   } else {
                     showMessage(run.program + ' ended' + (code ? ' with status ' + code : '') +
                                 '.', true);
                   }
                 });
  };
  const options = {
    vortelle: display,
    arguments: run.args ? [run.args] : [],
    print: (line) => out.push(line),
    printErr: (line) => {
      state.errors.push(line);
      if (current === display) {
        showMessage(state.errors.join('\n'));
      }
    },
    onExit: finish,
    onAbort: (what) => {
      state.errors.push('The program stopped: ' + what);
      finish(-1);
    },
    preRun: [(m) => {
      module = m;
      const env = m.ENV;
      env.VORTELLE_MACHINE = run.machine;
      env.VORTELLE_PRINTER = 'file:PRINTER.TXT';
      env.VORTELLE_CLOCK = run.startClock;
      for (const [key, name] of [['speed', 'SPEED'], ['scale', 'SCALE'], ['aspect', 'ASPECT'],
                                 ['script', 'SCRIPT'], ['limit', 'LIMIT']]) {
        if (run[key] !== undefined) {
          env['VORTELLE_' + name] = run[key];
        }
      }
      if (run.time === 'virtual') {
        env.VORTELLE_DISPLAY = 'headless';
      }
      before = fillFolder(m.FS);
    }],
  };
  state.status = 'running';
  try {
    await factory(options);
  } catch (e) {
    state.errors.push('The program could not start: ' + (e && e.message || e));
    finish(-1);
    return;
  }
  if (state.status === 'running' && !ending) {
    poll = setInterval(() => collectWritten(module.FS, before, showDownloads), 1000);
  }
}

// ---- the page's controls --------------------------------------------------
function fitCanvas() {
  if (current && current.zoom()) {
    return;
  }
  const ratio = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(screenBox.clientWidth * ratio));
  const h = Math.max(1, Math.round(screenBox.clientHeight * ratio));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
}

function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (screenBox.requestFullscreen) {
    screenBox.requestFullscreen().catch(() => {});
  }
}

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock',
                               'NumLock']);

function keyDown(event) {
  sound.resume();
  // Keys go to the program when the screen (or nothing in particular) has
  // the focus; the page's own controls keep theirs.
  if (!current || !current.active ||
      (event.target !== screenBox && event.target !== document.body)) {
    return;
  }
  if (event.key === 'Enter' && event.altKey) {
    toggleFullScreen();
    event.preventDefault();
    return;
  }
  if (MODIFIER_KEYS.has(event.key)) {
    return;
  }
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  state.lastKeyMs = performance.now();
  current.pushKey(event.key, {shift: event.shiftKey, ctrl: event.ctrlKey && !altGraph,
                              alt: event.altKey && !altGraph});
  event.preventDefault();
}

function stamp() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) + '-' +
         two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds());
}

function saveScreen() {
  if (current && current.active) {
    current.requestSnapshot(current.program + '-' + stamp() + '.png');
  }
}

// The address of the run on the screen, with the clock it started from.
function linkOfCurrent() {
  const run = {...currentRun, clock: currentRun.startClock};
  return new URL(queryOf(run), location.href).href;
}

async function copyLink() {
  if (!currentRun) {
    return;
  }
  const link = linkOfCurrent();
  history.replaceState(null, '', link);
  try {
    await navigator.clipboard.writeText(link);
    showMessage('The link to this run is in the address bar and on the clipboard.', true);
  } catch (e) {
    showMessage('The link to this run is in the address bar.', true);
  }
}

function stopRecording() {
  if (recorder && recorder.state !== 'inactive') {
    recorder.stop();
  }
}

function toggleRecording() {
  const button = $('record');
  if (recorder && recorder.state !== 'inactive') {
    recorder.stop();
    return;
  }
  if (typeof MediaRecorder !== 'function' || !canvas.captureStream) {
    showMessage('This browser cannot record the canvas.');
    return;
  }
  const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
                   .find((t) => MediaRecorder.isTypeSupported(t));
  if (!type) {
    showMessage('This browser cannot record WebM.');
    return;
  }
  const chunks = [];
  const name = (current ? current.program : 'vortelle') + '-' + stamp() + '.webm';
  const made = new MediaRecorder(canvas.captureStream(30), {mimeType: type});
  made.ondataavailable = (event) => {
    if (event.data.size) {
      chunks.push(event.data);
    }
  };
  made.onstop = () => {
    button.textContent = 'Record';
    button.setAttribute('aria-pressed', 'false');
    offerDownload(name, new Blob(chunks, {type: 'video/webm'}));
    showDownloads();
    if (recorder === made) {
      recorder = null;
    }
  };
  recorder = made;
  made.start(1000);
  button.textContent = 'Stop recording';
  button.setAttribute('aria-pressed', 'true');
}

// For the page's tests: a snapshot in a format by name.
window.vortelleSnapshot = (name) => {
  if (current && current.active && /^[A-Za-z0-9_-]{1,32}\.(png|txt|json|pgm)$/.test(name)) {
    current.requestSnapshot(name);
    return true;
  }
  return false;
};

// For the page's tests: a short tone, as a program's bell sounds.
window.vortelleBell = () => {
  if (current && current.active) {
    current.tone(800, 0.1);
    return true;
  }
  return false;
};

function begin() {
  const {run, problems} = readQuery(location.search);
  // The gallery's entry of the run on the screen, if it is one.
  for (const link of $('gallery').querySelectorAll('a')) {
    if (link.search === location.search) {
      link.setAttribute('aria-current', 'true');
    } else {
      link.removeAttribute('aria-current');
    }
  }
  const form = $('chooser');
  form.program.value = run.program;
  form.args.value = run.args;
  form.machine.value = PARAMETERS.get('machine')[0](run.machine) ?
      run.machine.split(',')[0].toLowerCase() : 'svga';
  if (problems.length) {
    if (current) {
      current.stop();
    }
    state.status = 'refused';
    showMessage('This address asks for a run the page cannot start:\n' + problems.join('\n'));
    return;
  }
  start(run);
}

function setUp() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    showMessage('This browser cannot run WebAssembly, which the programs need. ' +
                'Any current Firefox, Chromium or Safari can.');
    state.status = 'failed';
    return;
  }
  const form = $('chooser');
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const run = {program: form.program.value, args: form.args.value, machine: form.machine.value};
    const {problems} = readQuery(queryOf(run));
    if (problems.length) {
      showMessage(problems.join('\n'));
      return;
    }
    history.pushState(null, '', queryOf(run));
    start(run);
    screenBox.focus();
  });
  $('gallery').addEventListener('click', (event) => {
    const link = event.target.closest('a');
    if (!link || event.ctrlKey || event.metaKey || event.shiftKey) {
      return;  // a new tab or window opens the run there
    }
    event.preventDefault();
    history.pushState(null, '', link.href);
    begin();
    screenBox.scrollIntoView({block: 'nearest'});
    screenBox.focus({preventScroll: true});
  });
  window.addEventListener('popstate', begin);
  $('stop').addEventListener('click', () => current && current.stop());
  $('fullscreen').addEventListener('click', toggleFullScreen);
  $('save-screen').addEventListener('click', saveScreen);
  $('copy-link').addEventListener('click', copyLink);
  $('record').addEventListener('click', toggleRecording);
  document.addEventListener('keydown', keyDown);
  document.addEventListener('pointerdown', () => sound.resume());
  screenBox.addEventListener('click', () => screenBox.focus());
  for (const button of $('touch-keys').querySelectorAll('button')) {
    button.addEventListener('click', () => {
      if (current && current.active) {
        current.pushKey(button.dataset.key);
      }
      screenBox.focus({preventScroll: true});
    });
  }
  $('file-input').addEventListener('change', (event) => add(event.target.files));
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (event.dataTransfer && event.dataTransfer.files.length) {
      add(event.dataTransfer.files);
    }
  });
  new ResizeObserver(fitCanvas).observe(screenBox);
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    // Keeping the whole site for offline use fetches every program: not
    // while the first run is still loading and starting, on a slow phone.
    const later = () => setTimeout(() => {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }, 5000);
    window.addEventListener('load', later, {once: true});
  }
  begin();
}

setUp();
