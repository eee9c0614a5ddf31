// Wireless pairing and discovery through the page with the adb the build
// links, without a phone. Debian's adb 29 has no pairing and no discovery; the
// backports' adb 34 has both but no mDNS back end. Either way a pairing to a
// closed port shows the pairing failure and the next device request works.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:net';
import { adb, sessionForFile, waitFor } from './harness.mjs';

const app = sessionForFile();
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const version = execFileSync(adb, ['version'], { encoding: 'utf8' }).match(/^Version (\S+)/m)[1];
const major = Number.parseInt(version, 10);

async function closedPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function enabledElement(css) {
  return waitFor(`${css} to be enabled`, async () => {
    const found = await app.session.request('POST', '/element', { using: 'css selector', value: css }).catch(() => null);
    if (!found) return null;
    const id = found[ELEMENT];
    return (await app.session.request('GET', `/element/${id}/enabled`).catch(() => false)) ? id : null;
  }, 30000);
}

const click = async (css) => app.session.request('POST', `/element/${await enabledElement(css)}/click`, {});
const type = async (css, text) => app.session.request('POST', `/element/${await enabledElement(css)}/value`, { text });

// The error and notice lines once the operation has ended.
const outcome = () => waitFor('the operation to end', () => app.session.script(`
  if (document.querySelector('.operation-panel[aria-busy=true]')) return null;
  const text = (css) => document.querySelector(css)?.textContent.trim() ?? '';
  const shown = { error: text('#error-alert span'), notice: text('#notice') };
  return shown.error || shown.notice ? shown : null;`), 30000);

test(`adb ${version}: pairing to a closed port fails, then the device list works`, async (t) => {
  t.diagnostic(`the program ran ${adb}, adb ${version}`);
  await click('[data-language=zh]');
  await click('#mode-wireless');
  await click('#manual-toggle');
  await type('#pairing-address', `127.0.0.1:${await closedPort()}`);
  await type('#pairing-code', '123456');
  await click('#pair-submit');
  assert.deepEqual(await outcome(), { error: '配对失败，请重新打开手机配对页面并输入新配对码（pair_failed / pair）', notice: '' });

  await click('#mode-usb');
  await click('#refresh-devices');
  assert.deepEqual(await outcome(), { error: '', notice: '未发现 USB 设备，请检查数据线和手机调试授权。' });
});

test(`adb ${version}: discovery answers as this adb can`, async () => {
  await click('#mode-wireless');
  await click('#find-devices');
  const shown = await outcome();
  if (major < 30) {
    assert.deepEqual(shown, { error: 'ADB 操作失败，请重新连接并导出诊断日志（adb_failed / discovery）', notice: '' });
  } else {
    assert.deepEqual(shown, { error: '', notice: '暂未发现设备。请保持手机配对页面打开，或手动输入地址。' });
  }
});
