'use strict';
// The programs of a soak run: started with their output in log files, waited for until they
// print the line that says they serve, stopped by their own process id only.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

// Programs still running when this script ends (a failure it did not expect) end with it, so
// that no server of the run is left behind on the machine.
const running = new Set();
process.on('exit', () => { for (const proc of running) proc.kill('SIGKILL'); });

class Program {
  constructor(name, argv, logDir) {
    this.name = name;
    this.argv = argv;
    this.log = path.join(logDir, name + '.log');
    this.proc = null;
    this.text = '';
  }

  // Starts the program; resolves with the first match of `ready` in its output.
  start(ready, timeoutMs = 20000) {
    const out = fs.openSync(this.log, 'a');
    this.text = '';
    this.proc = spawn(this.argv[0], this.argv.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
    const proc = this.proc;
    running.add(proc);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(this.name + ' did not start; see ' + this.log)), timeoutMs);
      const take = (chunk) => {
        fs.writeSync(out, chunk);
        if (this.text.length < 1 << 20) this.text += chunk.toString();
        const m = ready && this.text.match(ready);
        if (m && timer) {
          clearTimeout(timer);
          resolve(m);
          ready = null;
        }
      };
      proc.stdout.on('data', take);
      proc.stderr.on('data', take);
      // Output may still come after the exit (a child holding the pipes): the log closes with
      // the pipes, not with the process.
      proc.on('close', () => fs.closeSync(out));
      proc.on('exit', (code, signal) => {
        running.delete(proc);
        if (ready) {
          clearTimeout(timer);
          reject(new Error(this.name + ' ended (' + (signal || code) + '); see ' + this.log));
        }
      });
    });
  }

  pid() { return this.proc && this.proc.exitCode === null && !this.proc.signalCode ? this.proc.pid : 0; }

  // SIGTERM (or `signal`) to this program's process and a wait for its end.
  stop(signal = 'SIGTERM') {
    const proc = this.proc;
    if (!proc || proc.exitCode !== null || proc.signalCode) return Promise.resolve();
    return new Promise((resolve) => {
      const force = setTimeout(() => proc.kill('SIGKILL'), 10000);
      proc.on('exit', () => { clearTimeout(force); resolve(); });
      proc.kill(signal);
    });
  }

  // Resident memory in KiB, from /proc.
  rssKiB() {
    const pid = this.pid();
    if (!pid) return 0;
    const m = fs.readFileSync('/proc/' + pid + '/status', 'utf8').match(/VmRSS:\s+(\d+)/);
    return m ? Number(m[1]) : 0;
  }
}

// The port of a "listening address=HOST:PORT" log line.
const kListening = /listening address=[^\s]*:(\d+)/;

function run(argv) {
  return execFileSync(argv[0], argv.slice(1), { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

module.exports = { Program, kListening, run };
