// The page at the window's smallest width and above, in both languages: on
// both steps and in every dialog, the header controls stay inside the
// header, no focus ring is cut off, and every text is readable. Screenshots
// of each view land in the artefacts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { FakeInstall, serial, usbPhone } from './fake_phone.mjs';

const install = new FakeInstall();
process.env.OMBRIX_PROGRAM = install.program;  // read by the harness as it loads
const { Session, freshUser, waitFor } = await import('../e2e/harness.mjs');
const { WindowPage, keys } = await import('./window_page.mjs');
const { contrastFaults, fixedColours, headerFaults, ringFaults } = await import('../../webui/page/tests/browser/pageChecks.js');

const artefacts = join(process.env.OMBRIX_ARTEFACTS, 'layout');
const widths = [800, 950, 1250];
const row = `.device-row[data-serial="${serial}"]`;
let session;
let page;

before(async () => {
  mkdirSync(artefacts, { recursive: true });
  install.write(usbPhone());
  const user = freshUser();
  // An unreadable restore record puts the archive button on step 2.
  mkdirSync(join(user.dataDir, 'backups'), { recursive: true });
  writeFileSync(join(user.dataDir, 'backups', `${Buffer.from(serial).toString('hex')}.json`), 'not a record');
  session = await Session.start(user);
  page = new WindowPage(session, artefacts);
});
after(async () => {
  await session?.stop();
  install.remove();
});

// Checks the view on screen; with a dialog open, the dialog.
async function checkView(name, faults, { header = true } = {}) {
  await page.screenshot(name);
  const found = [
    ...(header ? await page.check(headerFaults) : []),
    ...await page.check(contrastFaults, fixedColours),
    ...await page.check(ringFaults),
  ];
  faults.push(...found.map((fault) => `${name}: ${fault}`));
}

async function checkDialog(name, opener, dialog, faults) {
  await page.click(opener);
  await page.shown(`${dialog}[open]`);
  await checkView(name, faults, { header: false });
  await page.press(keys.escape);
  await waitFor(`${name} to close`, () => page.script('return !document.querySelector(arguments[0]).open', [dialog]));
}

async function checkStepOne(prefix, faults) {
  await page.click('#mode-usb');
  await page.enabled(row);
  await checkView(`${prefix}-usb`, faults);
  await checkDialog(`${prefix}-dialog-help`, '#help-button', '#app-dialog', faults);
  await checkDialog(`${prefix}-dialog-brand`, '#brand-button', '#app-dialog', faults);
  await checkDialog(`${prefix}-dialog-usbwifi`, '.usb-wifi', '#app-dialog', faults);
  await checkDialog(`${prefix}-dialog-feedback`, '#feedback-button', '.feedback-modal', faults);
  await checkDialog(`${prefix}-dialog-update`, '#update-button', '.update-modal', faults);

  await page.click('#mode-wireless');
  await page.click('#manual-toggle');
  await page.shown('#pairing-address');
  await checkView(`${prefix}-wireless`, faults);
  await page.click('#already-paired');
  await page.shown('#connect-address');
  await checkView(`${prefix}-wireless-paired`, faults);
  await page.click('#pair-again');
  await page.click('#manual-toggle');
  await page.click('#mode-usb');
}

async function checkStepTwo(prefix, faults) {
  await page.click(row);
  await page.shown('#setup-panel');
  await page.enabled('#recheck-all');
  await checkView(`${prefix}-step2`, faults);
  await checkDialog(`${prefix}-dialog-archive`, '#archive-button', '#app-dialog', faults);
  await page.click('#change-device');
}

for (const language of ['zh', 'en']) {
  test(`the page's edges in ${language === 'zh' ? 'Chinese' : 'English'}`, async () => {
    await page.click(`[data-language=${language}]`);
    const faults = [];
    for (const width of widths) {
      await page.width(width);
      await checkStepOne(`${language}-${width}`, faults);
      await checkStepTwo(`${language}-${width}`, faults);
    }
    assert.deepEqual(faults, []);
  });
}
