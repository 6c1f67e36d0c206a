// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/QuillornResources.h"

#include <QString>

// Q_INIT_RESOURCE declares its function in the enclosing namespace: keep it global.
static void initQuillornQrc()
{
    Q_INIT_RESOURCE(quillorn);
}

namespace QuillornResources {

void init()
{
    initQuillornQrc();
}

QIcon windowIcon()
{
    init();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillorn-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace QuillornResources
