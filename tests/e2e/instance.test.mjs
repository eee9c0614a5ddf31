// One instance per session: a later launch hands over and ends; a restart
// asked for by the page ends this process and starts the program anew.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { sessionForFile, program, waitFor, visibleWindows, xdotool } from './harness.mjs';

const app = sessionForFile();

// The restarted program is no child of the test's: it is ended here.
let restarted;
after(() => {
  for (const pid of [app.user.pid(), restarted]) {
    try { process.kill(pid); } catch {}
  }
});

// The pid of the process that holds the single-instance name, if any.
function busNameOwner() {
  const reply = spawnSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus',
    '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID',
    'com.ombrix.assistant.SingleInstance'], { encoding: 'utf8' });
  const pid = /\(uint32 (\d+),\)/.exec(reply.stdout)?.[1];
  return pid ? Number(pid) : null;
}

// The session id: the sixth field of /proc/PID/stat, counted after the
// command name in parentheses.
const sessionOf = (pid) => Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[3]);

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

test('process.restart ends this process with status 0 and starts the program as a new one', async () => {
  const pid = app.user.pid();
  // The driver loses the page when the old process ends, so the call has no answer.
  await app.session.invoke('process.restart').catch(() => {});
  await waitFor('the old process to end', () => app.user.exitStatus() !== null);
  assert.equal(app.user.exitStatus(), 0);
  assert.throws(() => process.kill(pid, 0), { code: 'ESRCH' });

  // The new process claims the bus name once it stands.
  restarted = await waitFor('the new instance', busNameOwner);
  assert.notEqual(restarted, pid);
  const args = readFileSync(`/proc/${restarted}/cmdline`, 'utf8').split('\0').slice(0, -1);
  assert.deepEqual(args, [program, '--automation']);
  assert.equal(sessionOf(restarted), restarted);
  const starts = () => app.user.diagnostics().filter((record) => record.operation === 'app_start').length;
  await waitFor('the second app_start', () => starts() === 2);
  const operations = app.user.diagnostics().map((record) => record.operation).filter((op) => op !== 'app_active');
  assert.deepEqual(operations, ['app_start', 'app_exit', 'app_start']);
  await waitFor('the new window', () => visibleWindows().length === 1);

  // A launch now hands over to the new process.
  const later = spawnSync(program, [], { env: app.user.env, timeout: 20000 });
  assert.equal(later.status, 0);
  assert.equal(visibleWindows().length, 1);
});
