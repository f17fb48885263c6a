// A static file server on a free port and the system's headless Chromium,
// for the browser tests and the web benchmarks.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.json': 'application/json',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

const COMPRESSIBLE = new Set(['.html', '.js', '.mjs', '.css', '.wasm', '.json', '.webmanifest',
                              '.txt', '.psf']);

// Serves `root` at / and each extra folder at its prefix ('/ref/': dir).
// The browser keeps nothing unless `cacheSeconds` says how long it may;
// with `compress`, text and modules go out in brotli or gzip as a
// visitor's server would send them.
export function serve(root, extra = {}, {cacheSeconds = 0, compress = false} = {}) {
  const server = http.createServer((request, response) => {
    server.requests++;
    let name = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    let base = root;
    for (const [prefix, dir] of Object.entries(extra)) {
      if (name.startsWith(prefix)) {
        base = dir;
        name = name.slice(prefix.length - 1);
      }
    }
    if (name.endsWith('/')) {
      name += 'index.html';
    }
    const file = path.resolve(base, '.' + path.posix.normalize(name));
    if (!file.startsWith(path.resolve(base))) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const headers = {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                       'Cache-Control': cacheSeconds ? 'max-age=' + cacheSeconds : 'no-store'};
      const accepted = String(request.headers['accept-encoding'] || '');
      if (compress && COMPRESSIBLE.has(path.extname(file))) {
        headers.Vary = 'Accept-Encoding';
        if (/\bbr\b/.test(accepted)) {
          headers['Content-Encoding'] = 'br';
          data = zlib.brotliCompressSync(data);
        } else if (/\bgzip\b/.test(accepted)) {
          headers['Content-Encoding'] = 'gzip';
          data = zlib.gzipSync(data);
        }
      }
      response.writeHead(200, headers);
      response.end(data);
    });
  });
  server.requests = 0;  // how many the server answered
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

export function chromiumPath() {
  for (const candidate of [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (candidate && fs.existsSync(candidate)) {
      return candidate;
    }
  }
  return null;
}

// Headless Chromium with a profile of its own under `work`; the sandbox is
// left out only when running as root, where Chromium refuses it.
export function launchBrowser(work) {
  const executablePath = chromiumPath();
  if (!executablePath) {
    throw new Error('no Chromium found (install the chromium package)');
  }
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  return puppeteer.launch({
    executablePath, headless: true, args,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
  });
}
