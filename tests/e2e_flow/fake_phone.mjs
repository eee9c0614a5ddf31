// A copy of the built program whose resource directory holds the fake phone:
// the program runs `<its own directory>/platform-tools/adb` and finds that
// directory through /proc/self/exe, so it must be a real file there, not a
// symbolic link back to the build directory. The fake reads and writes
// `phone.json` beside the path it was started as, under `phone.json.lock`.
import { execFileSync } from 'node:child_process';
import { copyFileSync, linkSync, mkdirSync, mkdtempSync, readFileSync, existsSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const serial = '28041FDH2000AB';
export const companion = 'com.ombrix.plus';

// One Pixel 7 on Android 13 over USB, the companion app installed but not
// yet on the battery whitelist and kept from running in the background.
export function usbPhone() {
  return {
    phones: [{
      serial, transport: 'usb', state: 'device', usb: 'usb:1-2',
      product: 'panther', model: 'Pixel_7', device: 'panther', transport_id: 3,
      properties: {
        'ro.product.model': 'Pixel 7',
        'ro.product.brand': 'google',
        'ro.build.version.release': '13',
        'ro.build.version.sdk': '33',
        'ro.serialno': serial,
        'ro.build.fingerprint': 'google/panther/panther:13/TQ3A.230805.001/10316531:user/release-keys',
      },
      settings: { global: { adb_enabled: '1', development_settings_enabled: '1' }, secure: {}, system: {} },
      device_config: { activity_manager: {} },
      activity_settings: { max_cached_processes: '32', max_phantom_processes: '32' },
      whitelist: ['system-excidle,com.android.shell,2000', 'system,com.google.android.gms,10123',
                  'user,com.google.android.apps.messaging,10160'],
      packages: { [companion]: { path: `/data/app/~~Yx3kR9fQ==/${companion}-Qm2LwTt0==/base.apk`, uid: 10234 } },
      appops: { [companion]: {
        RUN_IN_BACKGROUND: 'ignore',
        RUN_ANY_IN_BACKGROUND: { mode: 'ignore', time: '+2h3m4s5ms', running: false },
      } },
    }],
  };
}

export class FakeInstall {
  constructor(program = process.env.OMBRIX_PROGRAM, fakeAdb = process.env.OMBRIX_FAKE_ADB) {
    if (!program || !fakeAdb) throw new Error('OMBRIX_PROGRAM and OMBRIX_FAKE_ADB must name the built files');
    this.dir = mkdtempSync(join(tmpdir(), 'ombrix-flow-'));
    this.program = join(this.dir, 'ombrix-assistant');
    try {
      linkSync(program, this.program);
    } catch {
      copyFileSync(program, this.program);  // another file system
    }
    const tools = join(this.dir, 'platform-tools');
    mkdirSync(tools);
    symlinkSync(fakeAdb, join(tools, 'adb'));
    this.description = join(tools, 'phone.json');
    this.log = join(tools, 'calls.jsonl');
  }

  // Under the fake's own lock, so that no run of it writes back an older copy.
  locked(...command) {
    return execFileSync('flock', [`${this.description}.lock`, ...command], { encoding: 'utf8' });
  }

  write(description) {
    const pending = `${this.description}.next`;
    writeFileSync(pending, JSON.stringify(description, null, 2));
    this.locked('mv', pending, this.description);
    rmSync(this.log, { force: true });
  }

  read() {
    return JSON.parse(this.locked('cat', this.description));
  }

  // `change` is run on the description in a child process that holds the
  // lock from reading to writing; it must not use variables of its caller.
  update(change) {
    const apply = `const fs = require('node:fs');
      const path = process.argv[1];
      const description = JSON.parse(fs.readFileSync(path, 'utf8'));
      (${change})(description);
      fs.writeFileSync(path + '.next', JSON.stringify(description, null, 2));
      fs.renameSync(path + '.next', path);`;
    this.locked(process.execPath, '-e', apply, this.description);
  }

  calls() {
    if (!existsSync(this.log)) return [];
    return readFileSync(this.log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line).args);
  }

  remove() {
    rmSync(this.dir, { recursive: true, force: true });
  }
}
