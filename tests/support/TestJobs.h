// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The jobs a test gives a run where it tries more than one. The environment
// may ask for another number (QUILLORN_TEST_JOBS, as scripts/test does for
// the ThreadSanitizer build), so that the same tests work the threads as
// hard as asked on any machine.
namespace TestJobs {

// QUILLORN_TEST_JOBS when it is a number from 2 to 64, else usual.
int many(int usual);

// Whether QUILLORN_TEST_JOBS asks for a number: a run that would take the
// machine's default is then given many() jobs.
bool asked();

} // namespace TestJobs
