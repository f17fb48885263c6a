// The browser build against the native one, measured in the same run:
// KitLine's lines per second (both drawing the same screen), the time from
// loading the page to the first drawn line of vort 2A, how soon a key ends
// a waiting program, and the compressed size of the modules. It prints the
// processor cores Chromium reports and the load average beside them.
//
//   taskset -c N node bench/web/run.mjs SITE NATIVE_BUILD
//
// Under taskset both builds and all of Chromium's processes share one core
// (the comparison the figures are for); without it Chromium may spread its
// work over the machine.
// SITE is the page's folder (build-web/web); the benchmark's browser build
// is beside it (build-web/bench-web), not in it.
// Run it with tests/web's node_modules installed (tools/quickstart web-test
// does that).
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {launchBrowser, serve} from '../../tests/web/serve.mjs';

const [site, nativeBuild] = process.argv.slice(2);
if (!site || !nativeBuild) {
  console.error('usage: node bench/web/run.mjs SITE NATIVE_BUILD');
  process.exit(2);
}
const parse = (line) => {
  const m = /lines\/s (\d+) first (\d+) screen ([0-9a-f]+)/.exec(line);
  if (!m) {
    throw new Error('unexpected output: ' + line);
  }
  return {rate: Number(m[1]), first: Number(m[2]), screen: m[3]};
};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vortelle-web-bench-'));
const server = await serve(site, {'/bench/': path.join(site, '..', 'bench-web')},
                           {cacheSeconds: 3600});
const browser = await launchBrowser(work);

const page = await browser.newPage();
await page.goto(server.url + 'package/files.json');
const cores = await page.evaluate(() => navigator.hardwareConcurrency);
await page.close();
console.log(`Chromium reports ${cores} cores, this process may use ${os.availableParallelism()} ` +
            `(the machine has ${os.cpus().length}); load average ` +
            os.loadavg().map((x) => x.toFixed(2)).join(' '));

// KitLine: the native build and the browser's by turns, each round in a
// new page (later rounds load the module's compiled code from the
// browser's cache); medians of the rounds. Each run draws the
// lines 15 times and reports its first pass and its best.
const runBrowser = async () => {
  const p = await browser.newPage();
  await p.goto(server.url + 'package/files.json');
  const line = await p.evaluate(() => new Promise((resolve, reject) => {
    const tag = document.createElement('script');
    tag.src = '/bench/web_kitline_bench.js';
    tag.onerror = () => reject(new Error('no web_kitline_bench.js'));
    tag.onload = () => {
      const lines = [];
      window.VortelleProgram({print: (l) => lines.push(l), onExit: () => resolve(lines.join('\n'))});
    };
    document.head.appendChild(tag);
  }));
  await p.close();
  return parse(line);
};
const runNative = () => parse(execFileSync(path.resolve(nativeBuild, 'bench/web/web_kitline_bench'),
                                           {encoding: 'utf8'}));
const natives = [];
const webs = [];
// A first round, not counted, lets Chromium finish starting (its processes
// would share the core with the native run).
for (let round = 0; round <= 5; round++) {
  const native = runNative();
  const web = await runBrowser();
  if (round > 0) {
    natives.push(native);
    webs.push(web);
  }
}
const screens = new Set([...natives, ...webs].map((r) => r.screen));
if (screens.size !== 1) {
  console.log(`KitLine: no ratio, the screens differ (${[...screens].join(', ')})`);
} else {
  const native = median(natives.map((r) => r.rate));
  const web = median(webs.map((r) => r.rate));
  const rounds = webs.map((r, i) => (r.rate / natives[i].rate).toFixed(2)).join(' ');
  console.log(`KitLine in the browser ${(web / native).toFixed(2)}x native (medians of 5 rounds: ` +
              `${web} and ${native} lines/s, same screen; rounds ${rounds}; target >= 0.7x ` +
              `on one core); its first pass ${median(webs.map((r) => r.first))} lines/s`);
}

// Load to first drawn line: the first load fetches everything, later ones
// come from the browser's cache as a returning visitor's would (the server
// lets it keep the files an hour).
const firsts = [];
const fetched = [];
for (let i = 0; i < 5; i++) {
  const before = server.requests;
  const p = await browser.newPage();
  await p.goto(server.url + 'index.html?program=vort&args=2A');
  await p.waitForFunction(() => window.vortelleState.firstDrawnMs !== null,
                          {timeout: 20000, polling: 10});
  firsts.push(await p.evaluate(() => window.vortelleState.firstDrawnMs));
  fetched.push(server.requests - before);
  await p.close();
}
console.log(`files fetched from the server per load: ${fetched.join(', ')} ` +
            '(later loads take the rest from the cache)');
console.log(`first drawn line of vort 2A: ${firsts[0].toFixed(0)} ms on the first load, ` +
            `median ${median(firsts).toFixed(0)} ms (target <= 1500 ms)`);

// How soon a key reaches the program: vort 2S shows a picture until a key,
// so from the key event to the program's end.
const ends = [];
for (let i = 0; i < 3; i++) {
  const p = await browser.newPage();
  await p.goto(server.url + 'index.html?program=vort&args=2S+VORT640.PCX');
  await p.waitForFunction(() => window.vortelleState.clock >= 1, {timeout: 20000, polling: 10});
  await p.focus('#screen');
  await p.keyboard.press('Escape');
  await p.waitForFunction(() => window.vortelleState.status === 'ended', {timeout: 20000, polling: 5});
  ends.push(await p.evaluate(() => window.vortelleState.endedMs - window.vortelleState.lastKeyMs));
  await p.close();
}
console.log(`Esc to the end of vort 2S (a picture until a key): median ` +
            `${median(ends).toFixed(1)} ms (a frame is ${(1000 / 60).toFixed(1)} ms)`);

for (const program of ['vort', 'vortmix', 'vortherc', 'vortread']) {
  const wasm = fs.readFileSync(path.join(site, program + '.wasm'));
  const js = fs.readFileSync(path.join(site, program + '.js'));
  const gz = zlib.gzipSync(wasm, {level: 9}).length;
  const br = zlib.brotliCompressSync(wasm, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}}).length;
  console.log(`${program}.wasm ${(wasm.length / 1024).toFixed(0)} KiB, gzip ${(gz / 1024).toFixed(0)} KiB ` +
              `(${(gz / wasm.length).toFixed(2)}x), brotli ${(br / 1024).toFixed(0)} KiB ` +
              `(${(br / wasm.length).toFixed(2)}x); ${program}.js gzip ` +
              `${(zlib.gzipSync(js, {level: 9}).length / 1024).toFixed(0)} KiB`);
}

await browser.close();
server.close();
fs.rmSync(work, {recursive: true, force: true});
