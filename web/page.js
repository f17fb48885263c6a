// The page around the four programs: reads the run from the URL's query or
// the chooser, gives each run a fresh module instance with the sample
// package (and the files dropped on the page) as its current folder, and is
// the display those modules draw into and read keys from.
'use strict';

(function () {
  const PROGRAMS = ['vort', 'vortmix', 'vortherc', 'vortread'];
  const MACHINES = ['svga', 'vga', 'mcga', 'ega', 'cga', 'hercules', 'mono'];
  const FOLDER = '/dos';
  // Where the programs look for the 8 x 16 font; the page puts it there.
  const FONT_PATH = '/usr/share/consolefonts/default8x16.psf.gz';
  const MAX_ADDED_BYTES = 64 << 20;

  // The README's "More to try" rows.
  const EXAMPLES = [
    ['vort', '2A'], ['vort', '5A'], ['vort', '2P'], ['vort', '2S VORT640.PCX'],
    ['vort', 'SS vortlist.txt'], ['vort', '/A2'], ['vort', 'REPORT'],
    ['vortmix', ''], ['vortmix', '/A'], ['vortmix', '/S LUMI16.PCX'], ['vortmix', '/L'],
    ['vortmix', 'M'], ['vortmix', 'REPORT'], ['vortherc', '', 'hercules'], ['vortread', ''],
  ];

  // Each query parameter: how it is checked, and what a bad one is told.
  const PARAMETERS = {
    program: [(v) => PROGRAMS.includes(v), 'one of ' + PROGRAMS.join(', ')],
    args: [(v) => v.length <= 126 && !/[\u0000-\u001f\u007f]/.test(v),
           'at most 126 characters, no control codes'],
    machine: [(v) => v.length <= 200 &&
                     /^[a-z]+(,[a-z]+=[0-9a-z:.]+)*$/i.test(v) &&
                     MACHINES.includes(v.split(',')[0].toLowerCase()),
              'a profile (' + MACHINES.join(', ') + ') with optional ,key=value overrides'],
    clock: [(v) => /^\d\d:\d\d:\d\d(\.\d\d?)?$/.test(v), 'HH:MM:SS or HH:MM:SS.cc'],
    speed: [(v) => /^(max|[1-9]\d{0,11})$/.test(v), 'pixels per second, or max'],
    scale: [(v) => ['sharp', 'nearest', 'smooth'].includes(v), 'sharp, nearest or smooth'],
    aspect: [(v) => ['4:3', 'square'].includes(v), '4:3 or square'],
    zoom: [(v) => /^[1-8]$/.test(v), 'a whole number from 1 to 8'],
    time: [(v) => ['real', 'virtual'].includes(v), 'real or virtual'],
    script: [(v) => v.length <= 4000, 'at most 4000 characters'],
    limit: [(v) => /^\d{1,6}(\.\d+)?$/.test(v), 'virtual seconds'],
  };

  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const screenBox = $('screen');
  const state = {  // what the page shows, also read by the browser tests
    status: 'idle', exitCode: null, finalText: '', errors: [], firstFrameMs: null,
    firstDrawnMs: null, lastKeyMs: null, endedMs: null,
    frames: 0, clock: 0, loadedAt: 0,
  };
  window.vortelleState = state;

  let packageFiles = null;  // name -> bytes, fetched once
  let font = null;
  const added = new Map();  // files dropped or chosen: name -> bytes
  const downloads = new Map();  // name -> {url, size, stamp}
  let current = null;  // the display of the run on the canvas
  const factories = {};
  let audio = null;

  function showMessage(text, info) {
    const box = $('message');
    box.textContent = text;
    box.className = info ? 'info' : '';
    box.hidden = !text;
  }

  // The run the query asks for, or the problems with it.
  function readQuery(search) {
    const query = new URLSearchParams(search);
    const run = {program: 'vort', args: '2A', machine: 'svga'};
    const problems = [];
    for (const [name, value] of query) {
      const rule = PARAMETERS[name];
      if (!rule) {
        problems.push('unknown parameter "' + name + '" (known: ' +
                      Object.keys(PARAMETERS).join(', ') + ')');
      } else if (!rule[0](value)) {
        problems.push(name + '=' + JSON.stringify(value) + ' is not valid: ' + rule[1]);
      } else {
        run[name] = value;
      }
    }
    if (query.has('program') && !query.has('args')) {
      run.args = '';
    }
    if (run.script !== undefined && run.time !== 'virtual') {
      problems.push('script needs time=virtual');
    }
    return {run, problems};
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
    if (!factories[program]) {
      await loadScript(program + '.js');
      factories[program] = window.VortelleProgram;
      window.VortelleProgram = undefined;
    }
    return factories[program];
  }

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) {
      throw new Error('cannot load ' + url + ': ' + response.status);
    }
    return new Uint8Array(await response.arrayBuffer());
  }

  async function loadPackage() {
    if (packageFiles) {
      return;
    }
    const names = await (await fetch('package/files.json')).json();
    const files = new Map();
    await Promise.all(names.map(async (name) => files.set(name, await fetchBytes('package/' + name))));
    font = await fetchBytes('font.psf');
    packageFiles = files;
  }

  // Whether every pixel of an RGBA frame is black.
  function blank(rgba) {
    for (let i = 0; i < rgba.length; i += 4) {
      if (rgba[i] || rgba[i + 1] || rgba[i + 2]) {
        return false;
      }
    }
    return true;
  }

  // ---- the display a run draws into --------------------------------------
  function makeDisplay(run) {
    const source = document.createElement('canvas');
    const sharp = document.createElement('canvas');
    const keys = [];
    let waker = null;
    let snapshot = null;
    const display = {
      active: true,
      program: run.program,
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
        if (source.width !== width || source.height !== height) {
          source.width = width;
          source.height = height;
        }
        source.getContext('2d').putImageData(
            new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
        const out = canvas.getContext('2d');
        out.fillStyle = '#000';
        out.fillRect(0, 0, canvas.width, canvas.height);
        let image = source;
        if (filter === 0 && (sharpX > 1 || sharpY > 1)) {
          // Sharp: whole multiples first, then smoothing over the rest only.
          sharp.width = width * sharpX;
          sharp.height = height * sharpY;
          const s = sharp.getContext('2d');
          s.imageSmoothingEnabled = false;
          s.drawImage(source, 0, 0, sharp.width, sharp.height);
          image = sharp;
        }
        out.imageSmoothingEnabled = filter !== 1;
        out.imageSmoothingQuality = 'medium';
        out.drawImage(image, x, y, w, h);
        state.frames++;
        if (state.firstFrameMs === null) {
          state.firstFrameMs = performance.now() - state.loadedAt;
        }
        if (state.firstDrawnMs === null && !blank(rgba)) {
          state.firstDrawnMs = performance.now() - state.loadedAt;
        }
      },
      pushKey(key, modifiers) {
        keys.push({key, modifiers});
        display.wake();
      },
      nextKey: () => keys.shift() || null,
      // A snapshot of the screen into the current folder, so it joins the
      // downloads: the format by the extension (.png, .txt, .json, .pgm).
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
          // A message comes back without the few milliseconds a zero
          // timeout costs, and still lets the browser draw and take events.
          const channel = new MessageChannel();
          channel.port1.onmessage = once;
          channel.port2.postMessage(0);
        } else {
          setTimeout(once, ms);
        }
      },
      tone(hz, seconds) {
        if (!display.active) {
          return;
        }
        try {
          audio = audio || new AudioContext();
          const start = Math.max(audio.currentTime, display.toneEnd || 0);
          const oscillator = audio.createOscillator();
          const gain = audio.createGain();
          oscillator.type = 'square';
          oscillator.frequency.value = hz;
          gain.gain.value = 0.08;
          oscillator.connect(gain).connect(audio.destination);
          oscillator.start(start);
          oscillator.stop(start + seconds);
          display.toneEnd = start + seconds;
        } catch (e) {
          // No sound on this browser: the program goes on silently.
        }
      },
    };
    return display;
  }

  // ---- files -------------------------------------------------------------
  function fileStamp(FS, path) {
    const st = FS.stat(path);
    return st.size + ':' + (st.mtime instanceof Date ? st.mtime.getTime() : st.mtime);
  }

  // Files the run wrote: new ones, and package files it changed.
  function collectWritten(module, before) {
    let names;
    try {
      names = module.FS.readdir(FOLDER);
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
        if (!module.FS.isFile(module.FS.stat(path).mode)) {
          continue;
        }
        stamp = fileStamp(module.FS, path);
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
      const bytes = module.FS.readFile(path);
      if (known) {
        URL.revokeObjectURL(known.url);
      }
      downloads.set(name, {url: URL.createObjectURL(new Blob([bytes])), size: bytes.length, stamp});
    }
    showDownloads();
  }

  function showDownloads() {
    const list = $('downloads');
    list.textContent = '';
    for (const [name, file] of downloads) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = file.url;
      link.download = name;
      link.textContent = name;
      item.append(link, ' (' + file.size + ' bytes)');
      list.appendChild(item);
    }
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

  // A DOS program can open only plain names: a dropped file keeps its name
  // when it is one, else it is refused with a message.
  async function addFiles(fileList) {
    const refused = [];
    let total = [...added.values()].reduce((n, b) => n + b.length, 0);
    for (const file of fileList) {
      const name = file.name;
      if (!/^[^\/\\\u0000-\u001f:*?"<>|]{1,64}$/.test(name) || name === '.' || name === '..') {
        refused.push(name + ': not a name a DOS program can open');
        continue;
      }
      if (total + file.size > MAX_ADDED_BYTES) {
        refused.push(name + ': more than ' + (MAX_ADDED_BYTES >> 20) + ' MB of files in all');
        continue;
      }
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        total += bytes.length;
        added.set(name, bytes);
      } catch (e) {
        refused.push(name + ': cannot be read (' + e.message + ')');
      }
    }
    showAdded();
    showMessage(refused.length ? 'Not added:\n' + refused.join('\n') :
                                 'Added; the files are in the current folder of the next run.',
                refused.length === 0);
  }

  // ---- a run --------------------------------------------------------------
  async function start(run) {
    if (current) {
      current.active = false;  // the old run stops at its next wait
      current.wake();
    }
    const display = makeDisplay(run);
    current = display;
    const first = state.status === 'idle' || state.status === 'refused';
    Object.assign(state, {status: 'loading', exitCode: null, finalText: '', errors: [],
                          firstFrameMs: null, firstDrawnMs: null, lastKeyMs: null, endedMs: null,
                          frames: 0, clock: 0});
    // The first run is timed from the page's own start, later ones from the click.
    state.loadedAt = first ? 0 : performance.now();
    $('final-text').hidden = true;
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
    const before = new Map();
    let module = null;
    let poll = 0;
    const finish = (code) => {
      if (state.status === 'ended' && current === display) {
        return;
      }
      clearInterval(poll);
      if (module) {
        collectWritten(module, before);
      }
      if (current !== display) {
        return;
      }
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
        showMessage(run.program + ' ended' + (code ? ' with status ' + code : '') + '.', true);
      }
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
        const env = m.ENV;
        env.VORTELLE_MACHINE = run.machine;
        env.VORTELLE_PRINTER = 'file:PRINTER.TXT';
        for (const [key, name] of [['clock', 'CLOCK'], ['speed', 'SPEED'], ['scale', 'SCALE'],
                                   ['aspect', 'ASPECT'], ['script', 'SCRIPT'], ['limit', 'LIMIT']]) {
          if (run[key] !== undefined) {
            env['VORTELLE_' + name] = run[key];
          }
        }
        if (run.time === 'virtual') {
          env.VORTELLE_DISPLAY = 'headless';
        }
        m.FS.mkdirTree('/usr/share/consolefonts');
        m.FS.writeFile(FONT_PATH, font);
        m.FS.mkdirTree(FOLDER);
        for (const files of [packageFiles, added]) {
          for (const [name, bytes] of files) {
            m.FS.writeFile(FOLDER + '/' + name, bytes);
          }
        }
        m.FS.chdir(FOLDER);
        for (const name of m.FS.readdir(FOLDER)) {
          if (name !== '.' && name !== '..') {
            before.set(name, fileStamp(m.FS, FOLDER + '/' + name));
          }
        }
      }],
    };
    state.status = 'running';
    showMessage('');
    try {
      module = await factory(options);
    } catch (e) {
      state.errors.push('The program could not start: ' + (e && e.message || e));
      finish(-1);
      return;
    }
    if (state.status === 'running') {
      poll = setInterval(() => collectWritten(module, before), 1000);
    }
  }

  // ---- the page -----------------------------------------------------------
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
      document.exitFullscreen();
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen().catch(() => {});
    }
  }

  function keyDown(event) {
    // Keys go to the program when the screen (or nothing in particular)
    // has the focus; the page's own controls keep theirs.
    if (!current || !current.active ||
        (event.target !== screenBox && event.target !== document.body)) {
      return;
    }
    if (event.key === 'Enter' && event.altKey) {
      toggleFullScreen();
      event.preventDefault();
      return;
    }
    if (['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock'].includes(event.key)) {
      return;
    }
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey && !altGraph ? 2 : 0) |
                      (event.altKey && !altGraph ? 4 : 0);
    state.lastKeyMs = performance.now();
    current.pushKey(event.key, modifiers);
    event.preventDefault();
    if (audio && audio.state === 'suspended') {
      audio.resume();
    }
  }

  function saveScreen() {
    if (!current || !current.active) {
      return;
    }
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    current.requestSnapshot(current.program + '-' + now.getFullYear() + two(now.getMonth() + 1) +
                            two(now.getDate()) + '-' + two(now.getHours()) +
                            two(now.getMinutes()) + two(now.getSeconds()) + '.png');
  }

  // For the page's tests: a snapshot in a format by name.
  window.vortelleSnapshot = (name) => {
    if (current && current.active && /^[A-Za-z0-9_-]{1,32}\.(png|txt|json|pgm)$/.test(name)) {
      current.requestSnapshot(name);
      return true;
    }
    return false;
  };

  function queryOf(run) {
    const query = new URLSearchParams({program: run.program, args: run.args});
    if (run.machine && run.machine !== 'svga') {
      query.set('machine', run.machine);
    }
    return '?' + query.toString();
  }

  function setUp() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      showMessage('This browser cannot run WebAssembly, which the programs need. ' +
                  'Any current Firefox, Chromium or Safari can.');
      state.status = 'failed';
      return;
    }
    const nav = $('examples');
    for (const [program, args, machine] of EXAMPLES) {
      const link = document.createElement('a');
      link.href = queryOf({program, args, machine});
      link.textContent = (machine ? 'VORTELLE_MACHINE=' + machine + ' ' : '') + program +
                         (args ? ' ' + args : '');
      nav.appendChild(link);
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
    nav.addEventListener('click', (event) => {
      const link = event.target.closest('a');
      if (!link) {
        return;
      }
      event.preventDefault();
      history.pushState(null, '', link.href);
      begin();
      screenBox.focus();
    });
    window.addEventListener('popstate', begin);
    $('stop').addEventListener('click', () => {
      if (current) {
        current.active = false;
        current.wake();
      }
    });
    $('fullscreen').addEventListener('click', toggleFullScreen);
    $('save-screen').addEventListener('click', saveScreen);
    document.addEventListener('keydown', keyDown);
    screenBox.addEventListener('click', () => screenBox.focus());
    for (const button of $('touch-keys').querySelectorAll('button')) {
      button.addEventListener('click', () => {
        if (current && current.active) {
          current.pushKey(button.dataset.key, 0);
        }
        screenBox.focus();
      });
    }
    $('file-input').addEventListener('change', (event) => addFiles(event.target.files));
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dragging');
      if (event.dataTransfer && event.dataTransfer.files.length) {
        addFiles(event.dataTransfer.files);
      }
    });
    new ResizeObserver(fitCanvas).observe(screenBox);
    begin();
  }

  function begin() {
    const {run, problems} = readQuery(location.search);
    const form = $('chooser');
    form.program.value = run.program;
    form.args.value = run.args;
    form.machine.value = PARAMETERS.machine[0](run.machine) ? run.machine.split(',')[0] : 'svga';
    if (problems.length) {
      state.status = 'refused';
      showMessage('This address asks for a run the page cannot start:\n' + problems.join('\n'));
      return;
    }
    start(run);
  }

  setUp();
})();
