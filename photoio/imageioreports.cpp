/*
 * Catches Qt's image I/O warnings for the innermost live ImageIoReports on the thread that logs
 * them. The first object built installs a process-wide message handler and category filter, which
 * then stay in place. Objects on one thread form a stack linked through outer, so a nested one
 * takes the messages until it is destroyed. Whatever take() declines goes on to the earlier
 * handler.
 */
#include "imageioreports.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <cstring>

namespace {

thread_local ImageIoReports *current = nullptr;
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// JPEG warnings that leave every pixel decoded: stray bytes between segments, a
// damaged colour profile marker, unknown version or transform codes.
bool harmlessJpegWarning(const QString &message)
{
    for (const char *harmless : {"extraneous bytes", "bad ICC marker", "Adobe color transform", "JFIF revision",
                                 "too many scanlines"}) {
        if (message.contains(QLatin1String(harmless)))
            return true;
    }
    return false;
}

bool isImageIoCategory(const char *name)
{
    return name && std::strncmp(name, "qt.gui.imageio", 14) == 0;
}

void routeMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && current && current->take(context.category, message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Logging rules could switch the decoders' warnings off, and with them the only
// sign of a damaged file.
void keepImageIoWarnings(QLoggingCategory *category)
{
    // installFilter() runs the new filter over the categories already registered before it
    // returns, so previousFilter is still null during those calls. The earlier filter goes first
    // because the last setEnabled() wins.
    if (previousFilter)
        previousFilter(category);
    if (isImageIoCategory(category->categoryName()))
        category->setEnabled(QtWarningMsg, true);
}

void installOnce()
{
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(routeMessage);
        previousFilter = QLoggingCategory::installFilter(keepImageIoWarnings);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

ImageIoReports::ImageIoReports() : outer(current)
{
    installOnce();
    current = this;
}

ImageIoReports::~ImageIoReports()
{
    // Objects must end in reverse order of construction, on the thread that built them, or current
    // would point to a dead one.
    current = outer;
}

bool ImageIoReports::take(const char *category, const QString &message)
{
    if (!isImageIoCategory(category))
        return false;
    if (std::strcmp(category, "qt.gui.imageio.jpeg") == 0) {
        if (!harmlessJpegWarning(message))
            problems << message;
        return true;
    }
    if (message.contains(QLatin1String("allocation limit"))) {
        refusedAsTooLarge = true;
        return true;
    }
    return false;
}
