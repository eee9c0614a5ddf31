// The keyboard focus in the real window: headings focused by script show no
// ring while controls keep theirs, the focus never falls to the page body
// when the control holding it goes away, and a pasted pairing code keeps
// its six digits.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { FakeInstall, serial, usbPhone } from './fake_phone.mjs';

const install = new FakeInstall();
process.env.OMBRIX_PROGRAM = install.program;  // read by the harness as it loads
const { Session, freshUser, waitFor } = await import('../e2e/harness.mjs');
const { WindowPage, keys } = await import('./window_page.mjs');

const artefacts = join(process.env.OMBRIX_ARTEFACTS, 'focus');
const row = `.device-row[data-serial="${serial}"]`;
let user;
let session;
let page;

before(async () => {
  mkdirSync(artefacts, { recursive: true });
  install.write(usbPhone());
  user = freshUser();
  session = await Session.start(user);
  page = new WindowPage(session, artefacts);
  await page.click('[data-language=zh]');
  await page.width(1250);
});
after(async () => {
  await session?.stop();
  install.remove();
});

const ring = () => page.script(`const style = getComputedStyle(document.activeElement);
  return style.outlineStyle === 'none' ? 'none' : [style.outlineWidth, style.outlineStyle, style.outlineColor, style.outlineOffset].join(' ');`);
const controlRing = '3px solid rgb(97, 183, 230) 3px';
const heading = () => page.script('return document.querySelector(".page-heading h1").textContent.trim()');
const dialogClosed = (css) =>
  waitFor(`${css} to close`, () => page.script('return !document.querySelector(arguments[0]).open', [css]));

test('a title focused by script shows no ring, the controls after it do', async () => {
  // The feedback text box keeps the ring its dialog gives it.
  for (const [opener, title, dialog, nextRing] of [
    ['#help-button', '#dialog-title', '#app-dialog', controlRing],
    ['#feedback-button', '#feedback-title', '.feedback-modal', '2px solid rgb(22, 138, 207) 2px'],
    ['#update-button', '#update-title', '.update-modal', controlRing],
  ]) {
    await page.click(opener);
    await page.activeIs(`${dialog} opened with the mouse`, title);
    assert.equal(await ring(), 'none', `${title} after a click`);
    await page.press(keys.escape);
    await dialogClosed(dialog);
    await page.activeIs(`${dialog} closed`, opener);

    await page.focus(opener);
    await page.press(keys.enter);
    await page.activeIs(`${dialog} opened with the keyboard`, title);
    assert.equal(await ring(), 'none', `${title} after a key`);
    await page.screenshot(`title-${title.slice(1)}`);
    await page.press(keys.tab);
    assert.equal(await ring(), nextRing, `the control after ${title}`);
    await page.press(keys.escape);
    await dialogClosed(dialog);
    await page.activeIs(`${dialog} closed with the keyboard`, opener);
  }
});

test('the language buttons show their whole ring', async () => {
  await page.script('document.querySelector("[data-language=system]").focus(); return 0');
  await page.press(keys.tab);
  assert.equal(await page.script('return document.activeElement.dataset.language'), 'zh');
  assert.equal(await ring(), controlRing);
  await page.screenshot('ring-language');
});

// Each case starts from the field's text before and inserts the pasted text
// the way the browser does for a paste.
test('a pasted pairing code keeps its six digits', async () => {
  await page.click('#mode-wireless');
  await page.click('#manual-toggle');
  await page.shown('#pairing-address');
  await page.type('#pairing-address', '192.168.1.106:37123');
  const paste = (start, text) => page.script(`const input = document.querySelector('#pairing-code');
    input.focus();
    input.select();
    document.execCommand('delete');
    for (const text of arguments) if (text) document.execCommand('insertText', false, text);
    return new Promise((done) => requestAnimationFrame(() => done({
      value: input.value,
      cells: [...document.querySelectorAll('.code-cell')].map((cell) => cell.textContent).join(''),
      pair: !document.querySelector('#pair-submit').disabled,
    })));`, [start, text]);
  for (const [start, text, digits] of [
    ['', '482 915', '482915'],
    ['', '482-915', '482915'],
    ['', ' 482915 ', '482915'],
    ['', '12a3-45 6789', '123456'],
    ['', '48291537', '482915'],
    ['48', '2 915', '482915'],
  ]) {
    assert.deepEqual(await paste(start, text), { value: digits, cells: digits, pair: true }, `${start} + ${JSON.stringify(text)}`);
  }
  assert.deepEqual(await paste('', '48 29'), { value: '4829', cells: '4829··', pair: false });

  await paste('', '');
  await session.request('POST', `/element/${await page.enabled('#pairing-code')}/value`, { text: '482 915' });
  assert.equal(await page.script('return document.querySelector("#pairing-code").value'), '482915');
  await page.screenshot('pasted-code');
});

test('a failed operation gives the focus back to its button, a closed alert to the heading', async () => {
  await page.type('#pairing-address', '127.0.0.1:9');
  await page.focus('#pair-submit');
  await page.press(keys.enter);
  await page.shown('#error-alert');
  await page.activeIs('the failed pairing', '#pair-submit');
  await page.focus('#error-alert .message-close');
  await page.press(keys.enter);
  await page.activeIs('the alert closed', 'h1');
  await page.click('#manual-toggle');
  await page.click('#mode-usb');
});

test('choosing a phone and checking it again land on the step heading', async () => {
  await page.focus(row);
  await page.press(keys.enter);
  await page.shown('#setup-panel');
  await page.activeIs('step 2 loaded', 'h1');
  assert.equal(await heading(), '逐项完成 Ombrix+ 运行设置');
  assert.equal(await ring(), 'none');

  await page.focus('#recheck-all');
  await page.press(keys.enter);
  await page.enabled('#recheck-all');
  await page.activeIs('step 2 loaded again', 'h1');
  assert.equal(await heading(), '逐项完成 Ombrix+ 运行设置');
});

test('the result of applying all takes the focus and is scrolled into view', async () => {
  await page.focus('#apply-consent');
  await page.press(keys.space);
  await page.focus('#apply-all');
  await page.press(keys.enter);
  await page.activeIs('everything applied', 'p.message');
  const shown = await page.script(`const notice = document.activeElement.getBoundingClientRect();
    const area = document.querySelector('.setup-scroll').getBoundingClientRect();
    return [notice.top >= area.top, notice.bottom <= area.bottom, document.activeElement.textContent.trim()];`);
  assert.deepEqual(shown, [true, true, '可自动处理项已逐项回读。请继续完成第 4 项手机操作，再测试虚拟机。']);
  await page.screenshot('applied-notice');

  await page.focus('[data-item=background] button.restore');
  await page.press(keys.enter);
  await waitFor('the restore to finish', async () =>
    (await page.script('return document.querySelector("#setup-panel p.message")?.textContent.trim()')) === '该项已恢复到此电脑保存的原值，并已回读确认。');
  await page.activeIs('restored, its button still there', 'button.text-button.restore');

  await page.focus('#change-device');
  await page.press(keys.enter);
  await page.activeIs('back on step 1', 'h1');
  assert.equal(await heading(), '连接你的手机');
});

test('a dialog that starts an operation hands the focus to its outcome', async () => {
  await page.focus('.usb-wifi');
  await page.press(keys.enter);
  await page.activeIs('the Wi-Fi dialog', '#dialog-title');
  await page.type('#wifi-ip', '192.168.1.50');
  await page.press(keys.enter);
  await dialogClosed('#app-dialog');
  await waitFor('the switch to end', async () => ['#notice', '#error-alert'].includes(await page.active()));
  await page.click('#mode-usb');

  // An unreadable restore record is archived from step 2.
  mkdirSync(join(user.dataDir, 'backups'), { recursive: true });
  writeFileSync(join(user.dataDir, 'backups', `${Buffer.from(serial).toString('hex')}.json`), 'not a record');
  await page.click(row);
  await page.focus('#archive-button');
  await page.press(keys.enter);
  await page.activeIs('the archive dialog', '#dialog-title');
  await page.focus('#archive-confirm');
  await page.press(keys.enter);
  await page.activeIs('archived', '#notice');
  assert.equal(await page.script('return document.activeElement.textContent.trim()'),
    '旧记录已在本机归档。下次修改将以当前配置建立新的恢复记录。');
});
