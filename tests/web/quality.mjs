// The page as its visitors' tools judge it, in the system's headless
// Chromium: Lighthouse at its desktop and mobile settings (performance,
// accessibility, best practices and SEO each at least 95) and axe-core (no
// serious or critical violation, on the desktop and the phone layout). The
// page is served compressed, as a web server would serve it.
//
//   node quality.mjs SITE [REPORT_DIR]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {AxePuppeteer} from '@axe-core/puppeteer';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

import {launchBrowser, serve} from './serve.mjs';

const [site, reports] = process.argv.slice(2);
if (!site) {
  console.error('usage: node quality.mjs SITE [REPORT_DIR]');
  process.exit(2);
}
const MIN_SCORE = 95;
const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vortelle-quality-'));
const server = await serve(site, {}, {cacheSeconds: 3600, compress: true});
const problems = [];
const url = server.url + '?program=vort&args=2A';

// Lighthouse in a browser of its own each time: nothing kept from a run
// before (the service worker, the cache) flatters the first load.
for (const [name, config] of [['desktop', desktopConfig], ['mobile', undefined]]) {
  const browser = await launchBrowser(work);
  try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    const result = await lighthouse(url, {port, output: 'html', logLevel: 'error',
                                          onlyCategories: CATEGORIES}, config);
    if (reports) {
      fs.mkdirSync(reports, {recursive: true});
      fs.writeFileSync(path.join(reports, `lighthouse-${name}.html`), result.report);
    }
    const scores = CATEGORIES.map((c) => [c, Math.round(result.lhr.categories[c].score * 100)]);
    console.log(`Lighthouse ${name}: ` + scores.map(([c, s]) => `${c} ${s}`).join(', '));
    for (const [category, score] of scores) {
      if (score < MIN_SCORE) {
        const failing = Object.values(result.lhr.audits)
            .filter((a) => a.score !== null && a.score < 0.9 &&
                           result.lhr.categories[category].auditRefs
                               .some((r) => r.id === a.id && r.weight > 0))
            .map((a) => `${a.id} (${a.displayValue || a.score})`);
        problems.push(`Lighthouse ${name} ${category} ${score} < ${MIN_SCORE}: ` +
                      failing.join(', '));
      }
    }
  } finally {
    await browser.close();
  }
}

const browser = await launchBrowser(work);
for (const [name, viewport] of [
  ['desktop', {width: 1366, height: 800}],
  ['phone', {width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true}],
]) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.goto(url);
  await page.waitForFunction(() => window.vortelleState.frames > 0 &&
                                   document.querySelectorAll('#gallery img').length > 0,
                             {timeout: 30000});
  const results = await new AxePuppeteer(page).analyze();
  const bad = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  console.log(`axe-core ${name}: ${results.violations.length} violations, ` +
              `${bad.length} serious or critical`);
  for (const v of bad) {
    problems.push(`axe-core ${name}: ${v.id} (${v.impact}): ${v.help}: ` +
                  v.nodes.map((n) => n.target.join(' ')).slice(0, 5).join('; '));
  }
  for (const v of results.violations.filter((x) => !bad.includes(x))) {
    console.log(`  ${v.id} (${v.impact}): ${v.help}`);
  }
  await page.close();
}
await browser.close();
server.close();
fs.rmSync(work, {recursive: true, force: true});
for (const problem of problems) {
  console.log('FAIL ' + problem);
}
process.exit(problems.length ? 1 : 0);
