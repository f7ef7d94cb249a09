// The C entry points: arguments checked, C buffers turned into the request
// velmend-fill builds, and every failure returned as a status, never thrown.

#include "velmend/velmend.h"

#include "bufferimage.h"
#include "callbackobserver.h"
#include "fillarguments.h"
#include "imagefile.h"
#include "maskgeometry.h"
#include "photofiller.h"
#include "regionfill.h"

#include <QFile>

#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace {

// One message per thread, so calls running at the same time on different threads do not overwrite
// each other's text.
thread_local std::string lastError;

// Stores the text that velmend_last_error returns and passes the status through, so one return
// statement sets both. Without a message it clears the text, so a success does not leave an
// earlier failure's message behind.
velmend_status answer(velmend_status status, const QString &message = QString())
{
    lastError = message.toStdString();
    return status;
}

// Lets an unforeseen exception end as a status at the C boundary.
template<typename Work>
velmend_status guarded(Work work)
{
    // std::bad_alloc derives from std::exception, so its handler must stay first, or running out
    // of memory would be reported as an internal error. The last handler takes whatever is thrown
    // that is no std::exception.
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return answer(VELMEND_ERROR_OUT_OF_MEMORY, QStringLiteral("not enough memory for this fill"));
    } catch (const std::exception &e) {
        return answer(VELMEND_ERROR_INTERNAL, QStringLiteral("unexpected failure: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return answer(VELMEND_ERROR_INTERNAL, QStringLiteral("unexpected failure"));
    }
}

// A C caller may pass any int for an enum, which C++ may not even read as
// the enum: its bytes are read as the int they are.
template<typename Enum>
int valueOf(const Enum *value)
{
    // The copy below takes sizeof(int) bytes from the enum, so an enum of another size must not
    // compile.
    static_assert(sizeof(Enum) == sizeof(int));
    int number = 0;
    std::memcpy(&number, value, sizeof number);
    return number;
}

// Every number but VELMEND_METHOD_MULTISCALE becomes Exact, so readChoices must have refused
// unknown ones first.
FillMethod fillMethodOf(int method)
{
    return method == VELMEND_METHOD_MULTISCALE ? FillMethod::MultiScale : FillMethod::Exact;
}

// Checks the caller's method and source; the source stays none when NULL.
velmend_status readChoices(const velmend_rect *source, int method, std::optional<QRect> *sourceRect)
{
    if (method != VELMEND_METHOD_EXACT && method != VELMEND_METHOD_MULTISCALE)
        return answer(VELMEND_ERROR_INVALID_ARGUMENT,
                      QStringLiteral("the method %1 is not one of velmend_method").arg(method));
    // NULL is a valid choice and leaves *sourceRect as the caller made it.
    if (source) {
        *sourceRect = sourceRectFrom(source->x, source->y, source->width, source->height);
        if (!*sourceRect)
            return answer(VELMEND_ERROR_INVALID_ARGUMENT,
                          QStringLiteral("the source rectangle is %1x%2; both sides must be at least 1")
                              .arg(source->width).arg(source->height));
    }
    return VELMEND_OK;
}

// A path as Qt would open it, or none when Qt would read or write another file.
std::optional<QString> pathOf(const char *path)
{
    const QByteArray name(path);
    const QString decoded = QFile::decodeName(name);
    // The name must survive decoding and encoding byte for byte. Where the encoding is UTF-8, a
    // lone byte FF decodes to the replacement character, which encodes as EF BF BD: the bytes
    // differ, so the path is refused instead of naming another file.
    if (name.isEmpty() || QFile::encodeName(decoded) != name)
        return std::nullopt;
    return decoded;
}

} // namespace

velmend_status velmend_fill(void *pixels, int32_t width, int32_t height, size_t stride, velmend_pixel_format format,
                            const unsigned char *mask, size_t mask_stride, const velmend_rect *source, uint32_t seed,
                            velmend_method method, velmend_progress_fn progress, void *user)
{
    // Capturing by reference is sound because guarded runs the lambda before it returns.
    return guarded([&] {
        QString reason;
        BufferImage buffer;
        // The pixels are wrapped before the mask, because the mask is wrapped against the size of
        // buffer.image().
        if (const velmend_status status = buffer.wrap(pixels, width, height, stride, valueOf(&format), &reason); status != VELMEND_OK)
            return answer(status, reason);
        QImage maskImage;
        if (const velmend_status status = BufferImage::wrapMask(mask, mask_stride, buffer.image().size(), &maskImage, &reason);
            status != VELMEND_OK)
            return answer(status, reason);
        std::optional<QRect> sourceRect;
        if (const velmend_status status = readChoices(source, valueOf(&method), &sourceRect); status != VELMEND_OK)
            return status;

        // The request velmend-fill builds for one photo, so that both give the same pixels.
        FillRequest request;
        // Assigning a QImage shares its data instead of copying the pixels, so the request holds
        // another reference to the buffer's image until it is reset below.
        request.image = buffer.image();
        request.mask = maskImage;
        request.maskBounds = MaskGeometry::maskBounds(maskImage);
        request.sourceRect = sourceRect ? *sourceRect
                                        : MaskGeometry::sourceRectAround(request.maskBounds, buffer.image().size());
        request.seed = seed;
        request.method = fillMethodOf(valueOf(&method));
        request.secondCore = SecondCore::WhenFree;
        // Only result.patch is used afterwards, and it is applied to the caller's buffer, so no
        // finished image is asked for.
        request.produceImage = false;
        CallbackObserver observer(progress, user);
        const FillResult result = fillRegion(request, observer);
        // Has to be read before the request is reset, which discards the bounds. Invalid bounds
        // stand for an empty mask and tell the two causes of NothingToFill apart.
        const bool maskEmpty = !request.maskBounds.isValid();
        request = FillRequest(); // the patch then goes into the caller's pixels, not into a copy of them

        switch (result.outcome) {
        case FillOutcome::Filled:
            buffer.apply(result.patch);
            return answer(VELMEND_OK);
        case FillOutcome::NothingToFill:
            return answer(VELMEND_NOTHING_TO_FILL,
                          maskEmpty ? QStringLiteral("nothing to fill: the mask is empty")
                                    : QStringLiteral("nothing to fill: the source rectangle has no unmasked pixel "
                                                     "in the image"));
        case FillOutcome::Canceled:
            return answer(VELMEND_CANCELLED, QStringLiteral("the fill was cancelled"));
        case FillOutcome::OutOfMemory:
            break;
        }
        // Reached by OutOfMemory, which breaks out of the switch; the other listed outcomes have
        // returned by now.
        return answer(VELMEND_ERROR_OUT_OF_MEMORY, QStringLiteral("not enough memory for this fill"));
    });
}

velmend_status velmend_fill_file(const char *input, const char *mask, const char *output, const velmend_rect *source,
                                 uint32_t seed, velmend_method method, velmend_progress_fn progress, void *user)
{
    return guarded([&] {
        // names, roles and paths run in parallel: one index gives the C argument, its word in the
        // messages and the job field it fills. Keep all three in the same order.
        const char *const names[] = {input, mask, output};
        const char *const roles[] = {"input", "mask", "output"};
        PhotoJob job;
        QString *const paths[] = {&job.input, &job.mask, &job.output};
        for (int i = 0; i < 3; ++i) {
            // NULL is refused here, before pathOf, so that it gets a message of its own. The first
            // bad path ends the whole call, in the order input, mask, output.
            if (!names[i])
                return answer(VELMEND_ERROR_INVALID_ARGUMENT, QStringLiteral("the %1 path is NULL").arg(QLatin1String(roles[i])));
            const std::optional<QString> path = pathOf(names[i]);
            if (!path)
                return answer(VELMEND_ERROR_INVALID_ARGUMENT,
                              QStringLiteral("the %1 path \"%2\" is empty or not in the file system's encoding")
                                  .arg(QLatin1String(roles[i]), QString::fromLocal8Bit(names[i])));
            *paths[i] = *path;
        }
        FillSettings settings;
        // Writes straight into the settings, so a NULL source leaves settings.source as
        // FillSettings set it up.
        if (const velmend_status status = readChoices(source, valueOf(&method), &settings.source); status != VELMEND_OK)
            return status;
        settings.seed = seed;
        settings.method = fillMethodOf(valueOf(&method));
        ImageFile::allowLargeImages();

        CallbackObserver observer(progress, user);
        const PhotoOutcome outcome = fillPhoto(job, settings, observer);
        const QString message = outcome.messages.join(QLatin1Char('\n'));
        switch (outcome.exitCode) {
        case Done:
            // Done covers both a filled photo and one with nothing to fill, so the fill outcome
            // decides. Only the latter passes its messages on; a plain VELMEND_OK clears the text.
            return outcome.fill == FillOutcome::NothingToFill ? answer(VELMEND_NOTHING_TO_FILL, message)
                                                              : answer(VELMEND_OK);
        case FileError:
            return answer(VELMEND_ERROR_FILE, message);
        default:
            break;
        }
        // Exit codes other than Done and FileError do not settle the status, so the fill outcome
        // does. Whatever is neither cancelled nor out of memory counts as internal.
        if (outcome.fill == FillOutcome::Canceled)
            return answer(VELMEND_CANCELLED, message);
        if (outcome.fill == FillOutcome::OutOfMemory)
            return answer(VELMEND_ERROR_OUT_OF_MEMORY, message);
        return answer(VELMEND_ERROR_INTERNAL, message);
    });
}

const char *velmend_last_error(void)
{
    // The string belongs to the library and must not be freed. The pointer holds until a later
    // call on the same thread stores a new message, or the thread ends, so a caller that needs the
    // text longer copies it. Before any message it is an empty string, not NULL.
    return lastError.c_str();
}

const char *velmend_version(void)
{
    return VELMEND_VERSION;
}
