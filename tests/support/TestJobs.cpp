// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestJobs.h"

#include <QtGlobal>

namespace {

// The bounds quillorn-list takes for --jobs; one job would try no threads.
int askedJobs()
{
    bool ok = false;
    const int jobs = qEnvironmentVariableIntValue("QUILLORN_TEST_JOBS", &ok);
    return ok && jobs >= 2 && jobs <= 64 ? jobs : 0;
}

} // namespace

namespace TestJobs {

int many(int usual)
{
    const int jobs = askedJobs();
    return jobs != 0 ? jobs : usual;
}

bool asked()
{
    return askedJobs() != 0;
}

} // namespace TestJobs
