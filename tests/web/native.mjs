// What the browser tests run of the native build (WOBBEL_NATIVE_BUILD): a desktop program
// headless until its key script is used up, and the keys that answer trainer's tasks.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { root } from './browser.mjs';

export const nativeBuild = process.env.WOBBEL_NATIVE_BUILD || join(root, 'build/test');
const BINARIES = { trainer: 'trainer/trainer', clockhands: 'clocks/clockhands',
  playerguess100: 'games/playerguess100', computerguess100: 'games/computerguess100',
  mathe: 'chooser/mathe' };
export const CLOCK = '2024-03-04T10:15:00';

// The program's snapshot (PNG, base64), its trace and its printout; files go to scratch.
let runs = 0;
export function nativeRun(scratch, program, argument, env) {
  const name = join(scratch, `run${++runs}`);
  const args = argument ? [argument] : [];
  const r = spawnSync(join(nativeBuild, BINARIES[program]), args, {
    cwd: join(nativeBuild, BINARIES[program], '..'),
    // A Lernstand of the tests' own, never the user's.
    env: { ...process.env, XDG_DATA_HOME: join(scratch, 'data'), PC_VIDEO: 'headless',
      PC_SNAPSHOT: name + '.png', PC_TRACE: name + '.trace', PC_LPT1: 'text:' + name + '.txt', ...env },
    encoding: 'utf8' });
  assert.equal(r.status, 3, `${program}: ${r.stderr}`);  // the key script ran out
  const read = (ext, enc) => { try { return readFileSync(name + ext, enc); } catch { return ''; } };
  return { png: read('.png').toString('base64'), trace: read('.trace', 'utf8'), printed: read('.txt', 'utf8') };
}

// The questions trainer showed, from its trace.
const questions = (trace) => trace.split('\n').map((l) => l.split('\t'))
  .filter((f) => f.length === 7 && f[0] === 'text' && f[2] === '187' && f[4] === 'sans' && f[6].includes('='))
  .map((f) => f[6]);
// Keys that answer trainer 203's tasks at CLOCK, each after as many wrong answers as given,
// found by running the desktop trainer task by task.
export function answeringKeys(scratch, wrongBefore) {
  let keys = '';
  for (const [i, wrong] of wrongBefore.entries()) {
    const shown = questions(nativeRun(scratch, 'trainer', '203', { PC_CLOCK: CLOCK, PC_LERNSTAND: 'off', PC_KEYS: keys }).trace);
    assert.equal(shown.length, i + 1);
    const [, a, b] = /^(\d+) \+ (\d+) = /.exec(shown[i]);
    const sum = Number(a) + Number(b);
    keys += `{wait 200}${sum + 1}{Enter}`.repeat(wrong) + `{wait 200}${sum}{Enter}{wait 200}{Enter}`;
  }
  return keys;
}
