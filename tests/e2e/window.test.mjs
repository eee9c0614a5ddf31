// The window made from the configuration, its page, the menu and closing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { sessionForFile, waitFor, visibleWindows, xdotool } from './harness.mjs';

const app = sessionForFile();

test('the window has the keyboard focus from its creation', async () => {
  const [window] = visibleWindows();
  assert.equal(xdotool('getwindowfocus'), window);
  assert.equal(await app.session.script('return document.hasFocus()'), true);
});

test('the window has its title, size and minimum size, centred on the screen', async () => {
  assert.equal(await app.session.request('GET', '/title'), 'Ombrix助手');
  const rect = await app.session.request('GET', '/window/rect');
  assert.deepEqual([rect.width, rect.height], [1120, 800]);
  assert.deepEqual([rect.x, rect.y], [(1600 - 1120) / 2, (1000 - 800) / 2]);

  const shrunk = await app.session.request('POST', '/window/rect', { width: 500, height: 400 });
  assert.deepEqual([shrunk.width, shrunk.height], [800, 680]);
  await app.session.request('POST', '/window/rect', { width: 1120, height: 800 });
});

test('the page is the built document under the policy', async () => {
  const page = await app.session.script(`return {
    url: location.href, title: document.title, lang: document.documentElement.lang,
    secure: isSecureContext, bridge: typeof window.__OMBRIX__?.invoke }`);
  assert.deepEqual(page, { url: 'ombrix://localhost/index.html', title: 'Ombrix助手', lang: page.lang,
                           secure: true, bridge: 'function' });

  // script-src 'self': an inline script never runs; connect-src: no fetch of our own files.
  const blocked = await app.session.call(`
    const script = document.createElement('script');
    script.textContent = 'window.__inline = true';
    document.head.append(script);
    let fetched = true;
    try { await fetch('/index.html'); } catch { fetched = false; }
    return { inline: window.__inline === true, fetched };`);
  assert.deepEqual(blocked.value, { inline: false, fetched: false });
});

test('the page cannot leave its origin or open windows', async () => {
  const opened = await app.session.script(`return window.open('https://example.org/') === null`);
  assert.equal(opened, true);
  await app.session.script(`location.href = 'file:///etc/hostname'; return 0`);
  await sleep(500);
  assert.equal(await app.session.script('return location.href'), 'ombrix://localhost/index.html');
  assert.equal(visibleWindows().length, 1);
});

test('"检查更新" in the Help menu sends check-updates to the page', async () => {
  await app.session.call(`window.__heard = [];
    await window.__OMBRIX__.listen('check-updates', (event) => window.__heard.push(event));`);
  const [window] = visibleWindows();
  xdotool('windowfocus', '--sync', window);
  // F10 opens the first menu, Left wraps round to the last (the Help menu),
  // Up wraps round to its last item.
  for (const key of ['F10', 'Left', 'Up', 'Return']) {
    xdotool('key', key);
    await sleep(300);
  }
  const heard = await waitFor('the event', () => app.session.script('return window.__heard.length ? window.__heard : null'));
  assert.deepEqual(heard.map(({ event, payload }) => ({ event, payload })), [{ event: 'check-updates', payload: null }]);
});

test('closing the window records app_exit and ends with status 0', async () => {
  await app.session.request('DELETE', '/window');
  const status = await waitFor('the exit', () => app.user.exitStatus() !== null);
  assert.equal(app.user.exitStatus(), 0, String(status));
  const operations = app.user.diagnostics().map((record) => record.operation);
  assert.equal(operations[0], 'app_start');
  assert.equal(operations.at(-1), 'app_exit');
});
