// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QProcess;

// Makes the program that process starts next end with the test: the kernel
// kills it when the test's process ends, however it ends (a failed check, a
// crash, a sanitizer's abort, ctest's timeout), so that no web server or
// program outlives the test that started it. QProcess's own destructor
// still stops it first on the usual way out. also, when given, runs in the
// child too, before the program starts (one modifier holds both).
void endsWithTest(QProcess &process, const std::function<void()> &also = {});
