/*
 * Keeps the pixels in the history and the opened file's other content in a photo without an image;
 * a save joins the two. Loading, undo, redo and appending signal only after the state has changed,
 * so listeners read the new image.
 */
#include "photodocument.h"

#include <QFileInfo>

void PhotoDocument::clear()
{
    states.clear();
    opened = Photo();
    emit imageChanged();
    emit historyChanged();
}

bool PhotoDocument::load(const QString &fileName, QString *reason)
{
    clear();
    Photo photo;
    if (!ImageFile::read(fileName, &photo, reason))
        return false;
    states.setLoaded(photo.image);
    // QImage shares pixels until they are written, so a reference kept here could keep a second
    // copy alive after a fill.
    photo.image = QImage();
    opened = std::move(photo);
    emit imageChanged();
    return true;
}

void PhotoDocument::loadImage(const QImage &image)
{
    clear();
    filePath.clear();
    states.setLoaded(image);
    emit imageChanged();
}

bool PhotoDocument::save(const QString &fileName, QString *reason, ImageFile::WriteReport *report) const
{
    // The pixels join a copy, leaving opened without an image.
    Photo photo = opened;
    if (const QImage *image = currentImage())
        photo.image = *image;
    ImageFile::WriteOptions options;
    // Which pixels the fills changed, where the history still knows; a JPEG save
    // then needs no second decode of the original to find them.
    if (!opened.jpegBytes.isEmpty())
        options.changedPixels = states.changedSinceLoad();
    return ImageFile::write(photo, fileName, options, reason, report);
}

void PhotoDocument::setPath(const QString &fileName)
{
    // A file that does not exist has no canonical path, which leaves filePath empty; a new file
    // must be written first.
    filePath = QFileInfo(fileName).canonicalFilePath();
}

bool PhotoDocument::append(const FillPatch &patch)
{
    if (!states.append(patch))
        return false;
    emit imageChanged();
    emit historyChanged();
    return true;
}

bool PhotoDocument::undo()
{
    if (!states.canUndo() || !states.stepBack())
        return false;
    emit imageChanged();
    emit historyChanged();
    return true;
}

bool PhotoDocument::redo()
{
    if (!states.canRedo() || !states.stepForward())
        return false;
    emit imageChanged();
    emit historyChanged();
    return true;
}
