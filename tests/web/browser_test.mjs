// The web page in the system's headless Chromium, held to the native
// headless runs of the same programs: the same screens pixel for pixel, the
// same captures byte for byte, keys from the page reaching the programs,
// and bad queries refused with a message.
//
//   node browser_test.mjs SITE NATIVE_BUILD [SCREENSHOT_DIR]
//
// SITE is the built page folder (build-web/web), NATIVE_BUILD the native
// build folder whose programs give the expected results.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {launchBrowser, serve} from './serve.mjs';

const [site, nativeBuild, shots] = process.argv.slice(2);
if (!site || !nativeBuild) {
  console.error('usage: node browser_test.mjs SITE NATIVE_BUILD [SCREENSHOT_DIR]');
  process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vortelle-web-'));
const refDir = path.join(work, 'ref');
fs.mkdirSync(refDir);

// A native headless run in a fresh folder holding the sample package; the
// files it leaves are returned by name.
function nativeRun(program, args, env) {
  const dir = fs.mkdtempSync(path.join(work, program + '-'));
  const pkg = path.join(site, 'package');
  for (const name of fs.readdirSync(pkg)) {
    fs.copyFileSync(path.join(pkg, name), path.join(dir, name));
  }
  const exe = path.resolve(nativeBuild, program, program);
  try {
    execFileSync(exe, args, {
      cwd: dir, stdio: ['ignore', 'pipe', 'pipe'],
      env: {...process.env, VORTELLE_DISPLAY: 'headless', VORTELLE_CLOCK: '12:00:00', ...env},
    });
  } catch (e) {
    throw new Error(program + ' ' + args.join(' ') + ' failed natively: ' + (e.stderr || e.message));
  }
  return dir;
}

const server = await serve(site, {'/ref/': refDir});
const browser = await launchBrowser(work);
const results = [];

async function check(name, body) {
  if (process.env.VORTELLE_WEB_ONLY && !name.includes(process.env.VORTELLE_WEB_ONLY)) {
    return;
  }
  const page = await browser.newPage();
  await page.setViewport({width: 1000, height: 900});
  const problems = [];
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  try {
    await body(page);
    if (problems.length) {
      throw new Error(problems.join('; '));
    }
    results.push([name, null]);
    console.log('ok   ' + name);
  } catch (e) {
    results.push([name, e]);
    console.log('FAIL ' + name + ': ' + (e && e.stack || e));
  }
  if (shots) {
    fs.mkdirSync(shots, {recursive: true});
    await page.screenshot({path: path.join(shots, name.replace(/[^a-z0-9]+/gi, '-') + '.png')})
        .catch(() => {});
  }
  await page.close();
}

function assert(condition, message) {
  if (!condition) {
    throw new Error(message);
  }
}

const open = (page, query) => page.goto(server.url + 'index.html?' + new URLSearchParams(query));
const until = (page, predicate, arg, timeout = 30000) =>
  page.waitForFunction(predicate, {timeout, polling: 50}, arg);
const ended = (page) => until(page, () => window.vortelleState.status === 'ended');

// The bytes of a file the page offers as a download, once it is offered.
async function download(page, name) {
  await until(page, (n) => [...document.querySelectorAll('#downloads a')]
                               .some((a) => a.download === n), name);
  const bytes = await page.evaluate(async (n) => {
    const link = [...document.querySelectorAll('#downloads a')].find((a) => a.download === n);
    return [...new Uint8Array(await (await fetch(link.href)).arrayBuffer())];
  }, name);
  return Buffer.from(bytes);
}

// Pixels that differ between two images drawn in the page (URLs, or
// 'canvas' for the page's own canvas), or a description of a size mismatch.
function comparePixels(page, a, b) {
  return page.evaluate(async (sources) => {
    const pixels = async (source) => {
      if (source === 'canvas') {
        const c = document.getElementById('canvas');
        return {w: c.width, h: c.height,
                data: c.getContext('2d').getImageData(0, 0, c.width, c.height).data};
      }
      const image = new Image();
      image.src = source;
      await image.decode();
      const c = document.createElement('canvas');
      c.width = image.width;
      c.height = image.height;
      const g = c.getContext('2d');
      g.drawImage(image, 0, 0);
      return {w: c.width, h: c.height, data: g.getImageData(0, 0, c.width, c.height).data};
    };
    const [x, y] = [await pixels(sources[0]), await pixels(sources[1])];
    if (x.w !== y.w || x.h !== y.h) {
      return `sizes ${x.w}x${x.h} and ${y.w}x${y.h}`;
    }
    let differ = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      if (x.data[i] !== y.data[i] || x.data[i + 1] !== y.data[i + 1] ||
          x.data[i + 2] !== y.data[i + 2]) {
        differ++;
      }
    }
    return differ;
  }, [a, b]);
}

const blobUrl = (page, name) => page.evaluate(
    (n) => [...document.querySelectorAll('#downloads a')].find((a) => a.download === n).href,
    name);

// Types through the page's keyboard, then waits until the program has had
// a quarter of a virtual second to take the keys (or has ended).
async function press(page, keys) {
  for (const key of keys) {
    if (key.length === 1) {
      await page.keyboard.type(key);
    } else {
      await page.keyboard.press(key);
    }
  }
  const now = await page.evaluate(() => window.vortelleState.clock);
  await until(page, (t) => window.vortelleState.clock >= t + 0.25 ||
                           window.vortelleState.status === 'ended', now);
}

await check('bad queries are refused with a message', async (page) => {
  const refused = [
    [{program: 'rm'}, 'program='],
    [{program: 'vort', zoom: '99'}, 'zoom='],
    [{program: 'vort', clock: 'noon'}, 'clock='],
    [{program: 'vort', machine: 'svga;x'}, 'machine='],
    [{program: 'vort', args: 'a\u0007b'}, 'args='],
    [{program: 'vort', bogus: '1'}, 'unknown parameter "bogus"'],
    [{program: 'vort', args: '2A', speed: '10'}, 'speed is given twice', '&speed=20'],
    // Names every object has are parameters like any other unknown one.
    ...Object.getOwnPropertyNames(Object.prototype).map((name) =>
        [{program: 'vort', [name]: '1'}, 'unknown parameter ' + JSON.stringify(name)]),
    [{program: 'vort', script: '1 off'}, 'script needs time=virtual'],
  ];
  for (const [query, words, extra = ''] of refused) {
    await page.goto(server.url + 'index.html?' + new URLSearchParams(query) + extra);
    await until(page, () => window.vortelleState.status === 'refused');
    const message = await page.$eval('#message', (m) => m.textContent);
    assert(message.includes(words), JSON.stringify(query) + ' gave ' + JSON.stringify(message));
  }
  // Values only the programs' own settings can judge end the run with
  // status 2 and their message on the page.
  for (const [query, words] of [[{machine: 'svga,cpu=999'}, 'VORTELLE_MACHINE'],
                                [{clock: '25:61:00'}, 'VORTELLE_CLOCK']]) {
    await open(page, {program: 'vort', args: '2A', ...query});
    await ended(page);
    const state = await page.evaluate(() => window.vortelleState);
    const message = await page.$eval('#message', (m) => m.textContent);
    assert(state.exitCode === 2 && message.includes(words),
           JSON.stringify(query) + ': status ' + state.exitCode + ', ' + JSON.stringify(message));
  }
});

await check('vort 2A draws the native first pattern', async (page) => {
  const dir = nativeRun('vort', ['2A'], {VORTELLE_SCRIPT: '2.5 snap ref.png; 2.5 off'});
  fs.copyFileSync(path.join(dir, 'ref.png'), path.join(refDir, 'vort2a.png'));
  await open(page, {program: 'vort', args: '2A', clock: '12:00:00', time: 'virtual',
                    scale: 'nearest', aspect: 'square', zoom: '1',
                    script: '2.5 snap A.png; 2.5 off'});
  await ended(page);
  const differ = await comparePixels(page, 'canvas', server.url + 'ref/vort2a.png');
  const offered = await comparePixels(page, await blobUrl(page, 'A.png'),
                                      server.url + 'ref/vort2a.png');
  assert(differ === 0 && offered === 0,
         `pixels that differ from the native snapshot: ${differ} on the canvas, ` +
         `${offered} in the page's A.png`);
});

await check('vort 2P keeps a pattern on C, the capture offered as a download', async (page) => {
  const dir = nativeRun('vort', ['2P'], {VORTELLE_SPEED: 'max', VORTELLE_SCRIPT: '1 key C; 2 off'});
  const expected = fs.readFileSync(path.join(dir, 'C1.PCX'));
  await open(page, {program: 'vort', args: '2P', clock: '12:00:00', time: 'virtual',
                    speed: 'max'});
  await until(page, () => window.vortelleState.clock >= 1);
  await page.focus('#screen');
  await press(page, ['C']);
  const capture = await download(page, 'C1.PCX');
  assert(capture.equals(expected),
         `C1.PCX differs from the native capture (${capture.length} and ${expected.length} bytes)`);
  await press(page, ['Escape']);
  await ended(page);
  assert(await page.evaluate(() => window.vortelleState.exitCode) === 0, 'Esc: status not 0');
});

await check('vortread pages and finds a phrase', async (page) => {
  const dir = nativeRun('vortread', [], {
    VORTELLE_SCRIPT: '1 key F2; 2 key Space; 3 key F; 4 type printer; 5 key Enter; 6 snap ref.txt; 6 off',
  });
  const expected = fs.readFileSync(path.join(dir, 'ref.txt'), 'utf8');
  assert(/printer/i.test(expected), 'the native search did not find the phrase');
  await open(page, {program: 'vortread', time: 'virtual', clock: '12:00:00'});
  await until(page, () => window.vortelleState.clock >= 0.5);
  await page.focus('#screen');
  await press(page, ['F2']);
  await press(page, [' ']);
  await press(page, ['F']);
  await press(page, [...'printer']);
  await press(page, ['Enter']);
  await page.evaluate(() => window.vortelleSnapshot('read.txt'));
  const text = (await download(page, 'read.txt')).toString('utf8');
  assert(text === expected, 'the screens differ:\n' + text + '\n---\n' + expected);
});

await check('vortread prints the manual into PRINTER.TXT, offered as a download', async (page) => {
  const script = '1 key F3; 3 off';
  const dir = nativeRun('vortread', [], {VORTELLE_SPEED: 'max', VORTELLE_SCRIPT: script,
                                          VORTELLE_PRINTER: 'file:PRINTER.TXT'});
  const expected = fs.readFileSync(path.join(dir, 'PRINTER.TXT'));
  await open(page, {program: 'vortread', time: 'virtual', clock: '12:00:00', speed: 'max',
                    script});
  await ended(page);
  const printed = await download(page, 'PRINTER.TXT');
  assert(printed.equals(expected),
         `PRINTER.TXT differs from the native one (${printed.length} and ${expected.length} bytes)`);
});

await check('vortmix /A shows its first text page in real time', async (page) => {
  const dir = nativeRun('vortmix', ['/A'], {VORTELLE_SCRIPT: '2 snap ref.txt; 2 off'});
  const expected = fs.readFileSync(path.join(dir, 'ref.txt'), 'utf8');
  await open(page, {program: 'vortmix', args: '/A'});
  await until(page, () => window.vortelleState.clock >= 2);
  await page.evaluate(() => window.vortelleSnapshot('show.txt'));
  const text = (await download(page, 'show.txt')).toString('utf8');
  assert(text === expected, 'the text pages differ:\n' + text + '\n---\n' + expected);
});

await check('a chosen file joins the current folder; a name DOS cannot open is refused', async (page) => {
  const dir = nativeRun('vort', ['2S', 'VORT640.PCX'], {VORTELLE_SCRIPT: '2 snap ref.png; 2 off'});
  fs.copyFileSync(path.join(dir, 'ref.png'), path.join(refDir, 'vort2s.png'));
  const upload = fs.mkdtempSync(path.join(work, 'upload-'));
  fs.copyFileSync(path.join(site, 'package', 'VORT640.PCX'), path.join(upload, 'MINE.PCX'));
  fs.writeFileSync(path.join(upload, 'a:b.PCX'), 'x');
  await open(page, {program: 'vortread'});
  const input = await page.$('#file-input');
  await input.uploadFile(path.join(upload, 'MINE.PCX'), path.join(upload, 'a:b.PCX'));
  await until(page, () => document.getElementById('added').textContent.includes('MINE.PCX'));
  const message = await page.$eval('#message', (m) => m.textContent);
  assert(message.includes('a:b.PCX: not a name'), 'the bad name was not refused: ' + message);
  // A run started from the page's form keeps the added files.
  await page.$eval('#chooser', (form) => {
    form.program.value = 'vort';
    form.args.value = '2S MINE.PCX';
    form.requestSubmit();
  });
  await until(page, () => window.vortelleState.status === 'running' &&
                          window.vortelleState.clock >= 2);
  await page.evaluate(() => window.vortelleSnapshot('mine.png'));
  await download(page, 'mine.png');
  const differ = await comparePixels(page, await blobUrl(page, 'mine.png'),
                                     server.url + 'ref/vort2s.png');
  assert(differ === 0, 'MINE.PCX shows otherwise than VORT640.PCX natively: ' + differ);
});

await check('another program from the page replaces a running one', async (page) => {
  await open(page, {program: 'vort', args: '2A'});
  await until(page, () => window.vortelleState.clock >= 0.5);
  await page.$$eval('#gallery a', (links) =>
    links.find((a) => a.querySelector('code').textContent === 'vortmix REPORT').click());
  await ended(page);
  const state = await page.evaluate(() => window.vortelleState);
  assert(state.exitCode === 0 && state.finalText.includes('graphics capabilities'),
         'final text: ' + JSON.stringify(state.finalText.slice(0, 80)));
  assert(await page.evaluate(() => location.search) === '?program=vortmix&args=REPORT',
         'the address does not name the new run');
});

await check('the cursor blinks while the program waits', async (page) => {
  await open(page, {program: 'vortread'});
  await until(page, () => window.vortelleState.clock >= 0.5);
  // Canvas pictures over more than one blink period (the cursor turns
  // every 8 frames of 60 a second).
  const looks = new Set();
  const start = await page.evaluate(() => window.vortelleState.clock);
  while (await page.evaluate(() => window.vortelleState.clock) < start + 0.4) {
    looks.add(await page.$eval('#canvas', (c) => c.toDataURL()));
  }
  assert(looks.size >= 2, 'the canvas never changed: ' + looks.size);
});

await check('files named like the members of every object join the folder and break no run',
            async (page) => {
  const upload = fs.mkdtempSync(path.join(work, 'names-'));
  const names = Object.getOwnPropertyNames(Object.prototype);
  for (const name of names) {
    fs.writeFileSync(path.join(upload, name), name);
  }
  await open(page, {program: 'vortread'});
  await (await page.$('#file-input')).uploadFile(...names.map((n) => path.join(upload, n)));
  await until(page, (n) => document.getElementById('added').children.length === n, names.length);
  // Two runs, one after the other, each with the files in its folder.
  for (const args of ['2S VORT640.PCX', '2S VORT640.PCX']) {
    await page.$eval('#chooser', (form, a) => {
      form.program.value = 'vort';
      form.args.value = a;
      form.requestSubmit();
    }, args);
    await until(page, () => window.vortelleState.status === 'running' &&
                            window.vortelleState.clock >= 1);
    const state = await page.evaluate(() => window.vortelleState);
    assert(state.errors.length === 0, 'the run failed: ' + state.errors.join('; '));
  }
});

await check('Save screen offers a compressed PNG, pixel for pixel the native snapshot',
            async (page) => {
  const dir = nativeRun('vortread', [], {VORTELLE_SCRIPT: '1 snap ref.png; 1 off'});
  fs.copyFileSync(path.join(dir, 'ref.png'), path.join(refDir, 'read.png'));
  const nativeSize = fs.statSync(path.join(dir, 'ref.png')).size;
  await open(page, {program: 'vortread', time: 'virtual', clock: '12:00:00'});
  await until(page, () => window.vortelleState.clock >= 1.2);
  await page.click('#save-screen');
  const name = await until(page, () => [...document.querySelectorAll('#downloads a')]
                                           .map((a) => a.download).find((n) => /\.png$/.test(n)))
                   .then((handle) => handle.jsonValue());
  assert(/^vortread-\d{8}-\d{6}\.png$/.test(name), 'saved as ' + name);
  const saved = await download(page, name);
  const differ = await comparePixels(page, await blobUrl(page, name), server.url + 'ref/read.png');
  assert(differ === 0, differ + ' pixels differ from the native snapshot');
  assert(saved.length <= 1.5 * nativeSize,
         `${saved.length} bytes, the native snapshot ${nativeSize}: more than 1.5 times`);
});

await check('a copied link starts the same virtual-time run, frame for frame', async (page) => {
  // No clock given: the page starts the run from the time of day and puts
  // that in the link.
  await open(page, {program: 'vort', args: '2A', time: 'virtual', speed: '400000',
                    script: '3 snap A.png; 3.5 off'});
  await ended(page);
  await page.click('#copy-link');
  const link = await page.evaluate(() => location.href);
  const query = new URL(link).searchParams;
  for (const [name, value] of [['program', 'vort'], ['args', '2A'], ['speed', '400000'],
                               ['time', 'virtual']]) {
    assert(query.get(name) === value, `the link has ${name}=${query.get(name)}: ${link}`);
  }
  assert(/^\d\d:\d\d:\d\d\.\d\d$/.test(query.get('clock')), 'no start clock in ' + link);
  const first = await page.evaluate(async (n) => {
    const a = [...document.querySelectorAll('#downloads a')].find((x) => x.download === n);
    const blob = await (await fetch(a.href)).blob();
    return await new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.readAsDataURL(blob);
    });
  }, 'A.png');
  const again = await browser.newPage();
  try {
    await again.goto(link);
    await ended(again);
    await download(again, 'A.png');
    const differ = await comparePixels(again, await blobUrl(again, 'A.png'), first);
    assert(differ === 0, differ + ' pixels differ between the run and its link');
  } finally {
    await again.close();
  }
});

await check('the phone layout: the canvas near the top, no sideways scrolling', async (page) => {
  await page.setViewport({width: 360, height: 740, deviceScaleFactor: 2, isMobile: true,
                          hasTouch: true});
  await open(page, {program: 'vortread'});
  await until(page, () => window.vortelleState.clock >= 0.5);
  const layout = await page.evaluate(() => ({
    top: document.getElementById('screen').getBoundingClientRect().top,
    scrollWidth: document.documentElement.scrollWidth,
    keys: [...document.querySelectorAll('#touch-keys button')]
              .filter((b) => b.getBoundingClientRect().width > 0).map((b) => b.dataset.key),
  }));
  assert(layout.top <= 100, 'the canvas starts ' + layout.top + ' CSS px down');
  assert(layout.scrollWidth <= 360, 'the page is ' + layout.scrollWidth + ' CSS px wide');
  for (const key of ['Escape', 'Enter', ' ', 'F1', 'F2', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
                     'ArrowRight', 'PageUp', 'PageDown']) {
    assert(layout.keys.includes(key), 'no touch key ' + JSON.stringify(key));
  }
  // A touch key reaches the program: F2 opens the manual, whose first page
  // differs from the menu.
  const menu = await page.evaluate(() => window.vortelleSnapshot('menu.txt'));
  assert(menu, 'no snapshot');
  const before = (await download(page, 'menu.txt')).toString('utf8');
  await page.tap('#touch-keys button[data-key=F2]');
  await press(page, []);
  await page.evaluate(() => window.vortelleSnapshot('page.txt'));
  const after = (await download(page, 'page.txt')).toString('utf8');
  assert(after !== before, 'F2 on the touch row changed nothing');
});

await check('Full screen and Alt+Enter enter and leave full screen; a tone sounds after a gesture',
            async (page) => {
  await open(page, {program: 'vortread'});
  await until(page, () => window.vortelleState.clock >= 0.5);
  const full = () => page.evaluate(() => document.fullscreenElement &&
                                         document.fullscreenElement.id);
  await page.click('#fullscreen');
  await until(page, () => document.fullscreenElement !== null);
  assert(await full() === 'screen', 'Full screen showed ' + await full());
  const altEnter = async () => {
    await page.focus('#screen');
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
  };
  await altEnter();
  await until(page, () => document.fullscreenElement === null);
  await altEnter();
  await altEnter();
  await until(page, () => document.fullscreenElement === null);
  // The page's test hook sounds a tone as the module does for a bell.
  const tones = await page.evaluate(() => window.vortelleState.tones);
  assert(await page.evaluate(() => window.vortelleBell()), 'no run to sound the bell');
  await until(page, () => window.vortelleState.audio === 'running');
  assert(await page.evaluate(() => window.vortelleState.tones) === tones + 1,
         'the bell started no oscillator');
});

await check('Record offers a WebM of the canvas', async (page) => {
  await open(page, {program: 'vort', args: '2A'});
  await until(page, () => window.vortelleState.frames >= 2);
  await page.click('#record');
  const frames = await page.evaluate(() => window.vortelleState.frames);
  await until(page, (n) => window.vortelleState.frames >= n + 20, frames);
  await page.click('#record');
  const name = await until(page, () => [...document.querySelectorAll('#downloads a')]
                                           .map((a) => a.download).find((n) => /\.webm$/.test(n)))
                   .then((handle) => handle.jsonValue());
  const video = await download(page, name);
  assert(video.length > 1000 && video.readUInt32BE(0) === 0x1a45dfa3,
         `${name}: ${video.length} bytes, not a WebM file`);
});

await check('the published folder holds the page only, all kept for offline use', async () => {
  const kept = new Set(JSON.parse(fs.readFileSync(path.join(site, 'site.json'), 'utf8')));
  const walk = (dir) => fs.readdirSync(dir, {withFileTypes: true}).flatMap((e) =>
      e.isDirectory() ? walk(path.join(dir, e.name)) : [path.relative(site, path.join(dir, e.name))]);
  const stray = walk(site).filter((name) => !kept.has(name) && name !== 'sw.js' &&
                                            name !== 'site.json');
  assert(stray.length === 0, 'files outside the page: ' + stray.join(', '));
  const missing = [...kept].filter((name) => !fs.existsSync(path.join(site, name)));
  assert(missing.length === 0, 'kept but not built: ' + missing.join(', '));
});

await check('offline after the first visit: the page and every program run', async (page) => {
  await open(page, {program: 'vortread'});
  // Ready once it has kept everything; it then takes the page over.
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await until(page, () => navigator.serviceWorker.controller !== null);
  await page.setOfflineMode(true);
  try {
    for (const [program, args, machine] of [['vort', '2A'], ['vortmix', '/L'],
                                            ['vortherc', '', 'hercules'], ['vortread', '']]) {
      await open(page, {program, args, ...(machine ? {machine} : {})});
      await until(page, () => window.vortelleState.clock >= 0.5 ||
                              window.vortelleState.status !== 'running' &&
                              window.vortelleState.status !== 'loading');
      const state = await page.evaluate(() => window.vortelleState);
      assert(state.clock >= 0.5 && state.errors.length === 0,
             `${program} offline: ${state.status}, ${state.errors.join('; ')}`);
    }
  } finally {
    await page.setOfflineMode(false);
  }
});

await check('a browser without WebAssembly is told so', async (page) => {
  await page.evaluateOnNewDocument(() => {
    delete window.WebAssembly;
  });
  await open(page, {program: 'vort', args: '2A'});
  const message = await page.$eval('#message', (m) => m.textContent);
  assert(/cannot run WebAssembly/.test(message), 'message: ' + JSON.stringify(message));
});

await browser.close();
server.close();
fs.rmSync(work, {recursive: true, force: true});
const failed = results.filter(([, e]) => e);
console.log(`${results.length - failed.length} of ${results.length} browser checks passed`);
process.exit(failed.length ? 1 : 0);
