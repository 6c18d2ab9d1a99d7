// death-test.mjs: runs a node test program's death and exit tests, one statement per process.
//
//     node tests/web/death-test.mjs PROGRAM.js
//
// For every test of a suite named *DeathTest, it runs the program on that test alone once
// per statement, GRITTLE_DEATH_STATEMENT naming the statement (test-platform.h). The run
// passes when the process ends as the statement expects: a death with a report that
// matches the pattern, or an exit with an accepted code. A test passes when each of its
// statements did, and the run after its last statement completes the test.
import { spawnSync } from 'node:child_process';

const program = process.argv[2];
const STATEMENTS_MAX = 64;

function run(args, statement) {
  const env = { ...process.env };
  if (statement === undefined) delete env.GRITTLE_DEATH_STATEMENT;
  else env.GRITTLE_DEATH_STATEMENT = String(statement);
  const result = spawnSync(process.execPath, [program, ...args], { env, encoding: 'utf8', timeout: 120000 });
  return { status: result.status, stdout: result.stdout || '', stderr: result.stderr || '' };
}

function testsList() {
  const listed = run(['--gtest_list_tests', '--gtest_filter=*DeathTest.*']);
  if (listed.status !== 0) throw new Error(`cannot list the tests of ${program}:\n${listed.stderr}`);
  const names = [];
  let suite = '';
  for (const line of listed.stdout.split('\n')) {
    const text = line.replace(/#.*/, '').trimEnd();
    if (!text) continue;
    if (!text.startsWith(' ')) suite = text.trim();
    else names.push(suite + text.trim());
  }
  return names;
}

// Null when the run ended as its statement expects, else what went wrong.
function statementProblem(result) {
  const marker = result.stderr.indexOf('\ndeath test expects: ');
  const after = result.stderr.slice(marker + 1);
  const lines = after.split('\n');
  const pattern = lines[0].slice('death test expects: '.length);
  const codesLine = lines[1]?.startsWith('death test exit codes:') ? lines[1] : null;
  const report = lines.slice(codesLine ? 2 : 1).join('\n');
  if (report.includes('death test survived its statement')) return 'the statement returned';
  if (codesLine) {
    const codes = codesLine.slice('death test exit codes:'.length).trim().split(/\s+/).filter(Boolean).map(Number);
    if (!codes.includes(result.status)) return `exited with ${result.status}, expected one of ${codes.join(', ')}`;
  } else if (result.status === 0) {
    return 'the process did not die';
  }
  if (!new RegExp(pattern).test(report)) return `its report does not match "${pattern}":\n${report}`;
  return null;
}

let failed = 0;
let statements = 0;
const names = testsList();
for (const name of names) {
  for (let statement = 0; ; ++statement) {
    const result = run([`--gtest_filter=${name}`], statement);
    if (!result.stderr.includes('\ndeath test expects: ')) {
      // No statement of this number: the test ran to its end with the others skipped.
      if (statement === 0 || result.status !== 0) {
        failed += 1;
        console.log(`not ok - ${name}: ${statement === 0 ? 'no death statement ran' : 'the test failed'}\n` +
          `${result.stdout}${result.stderr}`);
      } else {
        console.log(`ok - ${name} (${statement} statements)`);
      }
      break;
    }
    statements += 1;
    const problem = statementProblem(result);
    if (problem) {
      failed += 1;
      console.log(`not ok - ${name}, statement ${statement}: ${problem}`);
      break;
    }
    if (statement + 1 === STATEMENTS_MAX) {
      failed += 1;
      console.log(`not ok - ${name}: more than ${STATEMENTS_MAX} statements`);
      break;
    }
  }
}
console.log(`${names.length} death tests, ${statements} statements, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
