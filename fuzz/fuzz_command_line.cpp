// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArgumentText.h"
#include "cli/CliOptions.h"

#include <QByteArrayList>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

// quillorn-list's command line, over any list of arguments: the parser never
// crashes, and a run it lets through has what a run needs.
//
// Input: one byte that picks the stored defaults, then the arguments, each
// ended by a NUL (the last one by the end of the input).

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    CliOptions defaults;
    defaults.listingType = qint16(data[0] % 3);
    defaults.html = data[0] & 4;
    defaults.links = data[0] & 8;
    defaults.baseUrl = u"http://stored/"_s;
    defaults.french = data[0] & 16;
    defaults.showTime = data[0] & 32;
    defaults.title = u"Stored title"_s;

    // As main() gives them: each argument's own bytes, kept exactly.
    const QByteArrayList raw
        = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\0');
    QStringList arguments;
    for (const QByteArray &bytes : raw) {
        arguments.append(ArgumentText::fromBytes(bytes));
        require(ArgumentText::toBytes(arguments.constLast()) == bytes);
    }
    const ParsedCommandLine parsed = parseCommandLine(arguments, defaults);

    switch (parsed.action) {
    case ParsedCommandLine::Action::UsageError:
        require(!parsed.error.isEmpty());
        break;
    case ParsedCommandLine::Action::Run: {
        const CliOptions &o = parsed.options;
        require(o.listingType >= 0 && o.listingType <= 2);
        require(!o.source.isEmpty() && !o.destination.isEmpty());
        require(arguments.contains(o.source) && arguments.contains(o.destination));
        require(raw.contains(ArgumentText::toBytes(o.source))
                && raw.contains(ArgumentText::toBytes(o.destination)));
        require(o.everyMinutes >= 0 && o.everyMinutes <= 35791394);
        require(o.everyMinutes == 0 || o.force);
        // Links on keep a base URL: the stored one or one given.
        require(!o.links || !o.baseUrl.isEmpty() || arguments.contains(u"--links"_s)
                || arguments.contains(u"--links="_s));
        break;
    }
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        break;
    }
    // The same arguments, the same answer.
    const ParsedCommandLine again = parseCommandLine(arguments, defaults);
    require(again.action == parsed.action && again.error == parsed.error
            && again.options.source == parsed.options.source
            && again.options.destination == parsed.options.destination);
    return 0;
}
