// The run an address asks for: each query parameter, how it is checked and
// what a bad one is told; and the address of a run. No part of the page
// beyond this reads or writes the query.
import {MACHINES, PROGRAMS} from './lists.js';

// A Map, so that a parameter named like a member of every object
// (`constructor`, `__proto__`) is unknown like any other.
export const PARAMETERS = new Map([
  ['program', [(v) => PROGRAMS.includes(v), 'one of ' + PROGRAMS.join(', ')]],
  ['args', [(v) => v.length <= 126 && !/[\u0000-\u001f\u007f]/.test(v),
            'at most 126 characters, no control codes']],
  ['machine', [(v) => v.length <= 200 && /^[a-z]+(,[a-z]+=[0-9a-z:.]+)*$/i.test(v) &&
                      MACHINES.includes(v.split(',')[0].toLowerCase()),
               'a profile (' + MACHINES.join(', ') + ') with optional ,key=value overrides']],
  ['clock', [(v) => /^\d\d:\d\d:\d\d(\.\d\d?)?$/.test(v), 'HH:MM:SS or HH:MM:SS.cc']],
  ['speed', [(v) => /^(max|[1-9]\d{0,11})$/.test(v), 'pixels per second, or max']],
  ['scale', [(v) => ['sharp', 'nearest', 'smooth'].includes(v), 'sharp, nearest or smooth']],
  ['aspect', [(v) => ['4:3', 'square'].includes(v), '4:3 or square']],
  ['zoom', [(v) => /^[1-8]$/.test(v), 'a whole number from 1 to 8']],
  ['time', [(v) => ['real', 'virtual'].includes(v), 'real or virtual']],
  ['script', [(v) => v.length <= 4000, 'at most 4000 characters']],
  ['limit', [(v) => /^\d{1,6}(\.\d+)?$/.test(v), 'virtual seconds']],
]);

export const DEFAULT_RUN = Object.freeze({program: 'vort', args: '2A', machine: 'svga'});

// The run a query string asks for, and the problems with it (the run is
// not to be started when there are any). A run is a plain object with a
// key for each parameter given.
export function readQuery(search) {
  const query = new URLSearchParams(search);
  const run = {...DEFAULT_RUN};
  const problems = [];
  const seen = new Set();
  for (const [name, value] of query) {
    const rule = PARAMETERS.get(name);
    if (!rule) {
      problems.push('unknown parameter ' + JSON.stringify(name) + ' (known: ' +
                    [...PARAMETERS.keys()].join(', ') + ')');
    } else if (seen.has(name)) {
      problems.push(name + ' is given twice');
    } else if (!rule[0](value)) {
      problems.push(name + '=' + JSON.stringify(value) + ' is not valid: ' + rule[1]);
    } else {
      run[name] = value;
    }
    seen.add(name);
  }
  if (query.has('program') && !query.has('args')) {
    run.args = '';
  }
  if (Object.hasOwn(run, 'script') && run.time !== 'virtual') {
    problems.push('script needs time=virtual');
  }
  return {run, problems};
}

// The query string that starts `run`: every parameter it sets, in the
// order above, the default machine left out.
export function queryOf(run) {
  const query = new URLSearchParams();
  for (const name of PARAMETERS.keys()) {
    if (!Object.hasOwn(run, name) || run[name] === undefined) {
      continue;
    }
    if (name === 'machine' && run.machine === DEFAULT_RUN.machine) {
      continue;
    }
    if (name === 'args' && run.args === '' && run.program !== undefined) {
      continue;
    }
    query.set(name, run[name]);
  }
  return '?' + query.toString();
}
