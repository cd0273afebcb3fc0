// Fuzz target of the login dialog's file of remembered users (user.tmp in the working folder), read
// at every login. The first byte chooses what the rest is: the file's bytes as they are, or the
// payload of a frame (scrambled or not) so that the search reaches the JSON at once. A file that
// does not read leaves what the caller held; one that reads gives names and digests only (no
// password as typed), and what it gave is written and read back unchanged.
#include "filehelpers.h"
#include "ledframe.h"
#include "rememberedusers.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 70000)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    QByteArray file;
    switch (data[0] % 3) {
    case 0:
        file = rest;
        break;
    default:
        file = packFrame(rest.left(LedFrame::MaxPayload), 0, data[0] % 3 == 1);
        break;
    }

    const QMap<QString, QString> held{{QStringLiteral("held"), QString()}};
    QMap<QString, QString> users = held;
    int index = -7;
    if (!RememberedUsers::parse(file, &users, &index)) {
        check(users == held && index == -7);
        return 0;
    }
    for (auto it = users.constBegin(); it != users.constEnd(); ++it)
        check(it.value().isEmpty() || isMd5Hex(it.value()));

    const QByteArray written = RememberedUsers::build(users, index);
    if (written.isEmpty())
        return 0; // too many names for one frame: the caller keeps the old file
    QMap<QString, QString> back;
    int backIndex = -7;
    check(RememberedUsers::parse(written, &back, &backIndex));
    check(back == users && backIndex == index);
    return 0;
}
