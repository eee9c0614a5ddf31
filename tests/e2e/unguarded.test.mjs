// Without a reachable session bus the program runs without the guard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { Session, freshUser, program, waitFor, visibleWindows } from './harness.mjs';

test('without a session bus the program starts, and so does a second one', async () => {
  const user = freshUser();
  user.env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${user.home}/no-bus`;
  const session = await Session.start(user);
  try {
    assert.equal(await session.request('GET', '/title'), 'Ombrix助手');
    const second = spawn(program, [], { env: user.env, stdio: 'ignore' });
    try {
      await waitFor('a second window', () => visibleWindows().length === 2);
      assert.equal(second.exitCode, null);
    } finally {
      second.kill();
    }
  } finally {
    await session.stop();
  }
});
