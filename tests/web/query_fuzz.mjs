// The page's query parser in Node: a table of hostile queries, then random
// ones made from the parameters' names, the names of every object's
// members and odd bytes. Whatever the query, reading it throws nothing,
// leaves no object changed, and gives either problems or a run whose every
// value its rule accepts; a run read back from its own address is itself.
//
//   node tests/web/query_fuzz.mjs WEB_FOLDER LISTS_JS [COUNT]
import assert from 'node:assert/strict';
import {copyFileSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

const [web, lists, count = '20000'] = process.argv.slice(2);
const dir = mkdtempSync(join(tmpdir(), 'vortelle-query-'));
try {
  copyFileSync(join(web, 'query.js'), join(dir, 'query.js'));
  copyFileSync(lists, join(dir, 'lists.js'));
  writeFileSync(join(dir, 'package.json'), '{"type": "module"}\n');
  const {PARAMETERS, DEFAULT_RUN, readQuery, queryOf} =
      await import(pathToFileURL(resolve(dir, 'query.js')));

  const members = Object.getOwnPropertyNames(Object.prototype);
  const check = (search) => {
    const before = Object.getOwnPropertyNames(Object.prototype).length;
    const {run, problems} = readQuery(search);
    assert.equal(Object.getOwnPropertyNames(Object.prototype).length, before, search);
    assert.equal(Object.getPrototypeOf(run), Object.prototype, search);
    for (const name of Object.keys(run)) {
      assert.ok(PARAMETERS.has(name) || name in DEFAULT_RUN, 'a run key no parameter has: ' + name);
    }
    if (problems.length === 0) {
      for (const [name, value] of Object.entries(run)) {
        const rule = PARAMETERS.get(name);
        assert.ok(rule[0](value) || (name === 'args' && value === ''), search + ': ' + name);
      }
      const again = readQuery(queryOf(run));
      assert.deepEqual(again.problems, [], search);
      assert.deepEqual(again.run, run, search);
    }
    for (const problem of problems) {
      assert.equal(typeof problem, 'string');
      assert.ok(problem.length > 0 && !/[\u0000-\u001f]/.test(problem), JSON.stringify(problem));
    }
    return {run, problems};
  };

  // The table: what each must give.
  const table = [
    ['', 0],
    ['?program=vortmix', 0],
    ['?program=vortmix&args=%2FA&machine=vga,cpu=386', 0],
    ['?speed=999999999999', 0],
    ['?speed=1000000000000', 1],
    ['?program=vort&program=vort', 1],
    ['?script=0%20key%20q', 1],
    ['?script=0%20key%20q&time=virtual', 0],
    ['?args=%1b%5b2J', 1],
    ['?machine=svga,' + 'a=1,'.repeat(60) + 'b=2', 1],
    ['?%zz=1&=2&&&', 2],
    ...members.map((name) => ['?' + encodeURIComponent(name) + '=1', 1]),
    ['?__proto__[polluted]=1&constructor[prototype][polluted]=1', 2],
  ];
  for (const [search, problems] of table) {
    assert.equal(check(search).problems.length, problems, search);
  }
  assert.equal(({}).polluted, undefined);

  // Random queries, from a fixed seed so that a failure comes again.
  let seed = 22;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const names = [...PARAMETERS.keys(), ...members, 'x', ''];
  const pieces = ['vort', 'vortmix', 'max', 'svga', 'vga,cpu=286', '4:3', 'square', 'virtual',
                  'real', '12:00:00', '1', '0', '126', '%00', '%1f', '%7f', '%c2%9b', '%ff', '&',
                  '=', '+', '%20', 'a'.repeat(130), '9'.repeat(13), ',', ':', '.', '\u2580'];
  for (let i = 0; i < Number(count); ++i) {
    let search = '?';
    for (let n = random(5); n >= 0; --n) {
      search += names[random(names.length)] + '=';
      for (let k = random(4); k > 0; --k) {
        search += pieces[random(pieces.length)];
      }
      search += '&';
    }
    check(search);
  }
  assert.equal(({}).polluted, undefined);
  console.log('query parser: ' + table.length + ' table rows and ' + count + ' random queries');
} finally {
  rmSync(dir, {recursive: true, force: true});
}
