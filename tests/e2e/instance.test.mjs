// One instance per session: a later launch hands over and ends; a restart
// asked for by the page starts the program again.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { sessionForFile, program, waitFor, visibleWindows, xdotool } from './harness.mjs';

const app = sessionForFile();

after(() => {
  try { process.kill(app.user.pid()); } catch {}
});

const focused = () => app.session.script('return document.hasFocus()');

test('a second launch ends with status 0 and the first window gets the focus', async () => {
  const [window] = visibleWindows();
  const root = xdotool('search', '--maxdepth', '0', '--name', '');
  xdotool('windowfocus', '--sync', window);
  await waitFor('the focus', focused);
  // Away from the window with both pointer and focus: a pointer over the
  // window would keep its focus while the focus is on the root window.
  xdotool('mousemove', '0', '0');
  xdotool('windowfocus', root);
  await waitFor('the focus to leave', async () => !(await focused()));
  // The page itself reports activity ("app_active") when it gains the focus.
  const ownRecords = () => app.user.diagnostics().filter((record) => record.operation !== 'app_active');
  const records = ownRecords().length;

  const second = spawnSync(program, [], { env: app.user.env, timeout: 20000 });
  assert.equal(second.status, 0, second.stderr.toString());
  await waitFor('the focus to come back', focused);
  assert.equal(xdotool('getwindowfocus'), window);
  assert.equal(visibleWindows().length, 1);
  assert.equal(ownRecords().length, records);
});

test('process.restart ends the loop, records app_exit and starts the program again', async () => {
  const pid = app.user.pid();
  // The driver loses the page when the process starts anew, so the call has no answer.
  await app.session.invoke('process.restart').catch(() => {});
  await waitFor('the restart', () => app.user.diagnostics().filter((r) => r.operation === 'app_start').length === 2);
  const operations = app.user.diagnostics().map((record) => record.operation).filter((op) => op !== 'app_active');
  assert.deepEqual(operations, ['app_start', 'app_exit', 'app_start']);
  assert.equal(app.user.exitStatus(), null);  // the same process, its program file started anew
  assert.equal(app.user.pid(), pid);
  await waitFor('the new window', () => visibleWindows().length === 1);

  // The restarted program holds the bus name again: a launch hands over to it.
  await sleep(500);
  const later = spawnSync(program, [], { env: app.user.env, timeout: 20000 });
  assert.equal(later.status, 0);
  assert.equal(visibleWindows().length, 1);
});
