#include "platform/qt/QtMessages.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstring>
#include <mutex>

#include "platform/Verbosity.h"

namespace lumivex {

namespace {

QtMessageHandler qtDefault = nullptr;

// The last warnings held back, written before a fatal message so that its cause is seen too
// (a platform plug-in that cannot start warns first, then ends the program).
struct HeldBack {
    QtMsgType type;
    QString category;
    QString text;
};
std::mutex heldMutex;
std::array<HeldBack, 8> held;
size_t heldCount = 0;  // all ever held; the last held.size() of them are kept

bool ownCategory(const char* category) {
    return category && std::strncmp(category, "lumivex", 7) == 0;
}

void filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg || ownCategory(context.category)) {
        if (type == QtFatalMsg) {
            std::lock_guard<std::mutex> lock(heldMutex);
            const size_t first = heldCount > held.size() ? heldCount - held.size() : 0;
            for (size_t i = first; i < heldCount; ++i) {
                const HeldBack& h = held[i % held.size()];
                const QByteArray category = h.category.toUtf8();
                qtDefault(h.type, QMessageLogContext(nullptr, 0, nullptr, category.constData()),
                          h.text);
            }
            heldCount = 0;
        }
        qtDefault(type, context, text);
        return;
    }
    std::lock_guard<std::mutex> lock(heldMutex);
    held[heldCount % held.size()] = {type, QString::fromUtf8(context.category), text};
    ++heldCount;
}

}  // namespace

void installQtMessageFilter() {
    if (verbose() || qtDefault) return;
    qtDefault = qInstallMessageHandler(&filter);
}

}  // namespace lumivex
