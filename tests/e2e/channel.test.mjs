// The command channel: program commands, shell commands, refusals, events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sessionForFile, waitFor } from './harness.mjs';

const app = sessionForFile();

test('a program command is answered', async () => {
  assert.deepEqual(await app.session.invoke('supports_auto_update'), { value: false });
  const locale = await app.session.invoke('system_locale', {});
  assert.ok(locale.value === null || typeof locale.value === 'string', JSON.stringify(locale));
});

test('the channel refuses what it cannot run, with its own text', async () => {
  const cases = [
    [['no_such_command'], 'unknown command no_such_command'],
    [['system_locale', [1]], 'invalid arguments for command system_locale: expected a JSON object'],
    [['process.exit'], 'command process.exit not allowed by the page permissions'],
    [['window.set_size', { width: 10, height: 10 }], 'command window.set_size not allowed by the page permissions'],
    [['window.is_maximized'], 'command window.is_maximized is not available in this program'],
    [['resources.close', { rid: 424242 }], 'resource id 424242 is invalid'],
    [['event.listen', { event: 'bad name!' }], /^invalid args for command event.listen/],
  ];
  for (const [args, expected] of cases) {
    const answer = await app.session.invoke(...args);
    if (expected instanceof RegExp) assert.match(answer.rejected, expected, args[0]);
    else assert.deepEqual(answer, { rejected: expected }, args[0]);
  }
});

// The bridge writes calls with JSON.stringify, which never repeats a key; a
// page that posts its own text can.
test('a repeated key inside a shell command\'s arguments refuses the call', async () => {
  const text = '{"cmd":"event.emit","args":{"event":"ping","payload":{"n":1,"n":2}}}';
  const post = 'return JSON.parse(await window.webkit.messageHandlers.ombrix.postMessage(args[0]));';
  const answer = await app.session.call(post, [text]);
  assert.deepEqual(answer, { value: { ok: false, error: 'invalid args for command event.emit: duplicate field `n`' } });
});

test('events emitted by the page reach its listeners until they stop listening', async () => {
  await app.session.call(`
    window.__heard = [];
    window.__id = await window.__OMBRIX__.listen('ping', (event) => window.__heard.push(event.payload));
    await window.__OMBRIX__.invoke('event.emit', { event: 'ping', payload: { n: 1 } });
    await window.__OMBRIX__.invoke('event.emit_to', { target: 'main', event: 'ping', payload: 2 });
    await window.__OMBRIX__.invoke('event.emit_to', { target: 'elsewhere', event: 'ping', payload: 3 });`);
  const heard = await waitFor('two events', () => app.session.script('return window.__heard.length >= 2 && window.__heard'));
  assert.deepEqual(heard, [{ n: 1 }, 2]);

  await app.session.call(`
    await window.__OMBRIX__.unlisten('ping', window.__id);
    await window.__OMBRIX__.invoke('event.emit', { event: 'ping', payload: 4 });
    await new Promise((resolve) => setTimeout(resolve, 300));`);
  assert.deepEqual(await app.session.script('return window.__heard'), [{ n: 1 }, 2]);
});

test('the bridge cannot be replaced by the page', async () => {
  const kept = await app.session.script(`
    try { window.__OMBRIX__ = null; } catch {}
    return typeof window.__OMBRIX__.invoke`);
  assert.equal(kept, 'function');
});
