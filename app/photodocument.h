#ifndef PHOTODOCUMENT_H
#define PHOTODOCUMENT_H

#include "imagefile.h"
#include "imagehistory.h"
#include "photo.h"

#include <QObject>
#include <QString>

// The photo being edited, apart from any window: its history of states, what
// the opened file carried besides its pixels (metadata, a JPEG's own bytes),
// and the path it was last loaded from or saved to. The window wires its
// commands to it and shows its current image; it follows the signals.
//
// It lives on the GUI thread. A fill reads a copy of the current image that the
// window hands it, and its result comes back through append().
class PhotoDocument : public QObject
{
    Q_OBJECT

public:
    // The current state's image; null before a load and after a failed one. The
    // same object for the whole document, so a view may keep pointing at it.
    const QImage *currentImage() const { return states.currentImage(); }
    // The state before the current one, made on request; null when not held.
    QImage previousImage() const { return states.previousImage(); }
    const ImageHistory &history() const { return states; }
    // The canonical path of the file last loaded or saved; empty when there is
    // no such file.
    QString path() const { return filePath; }

    // Forgets the photo and empties the history; the path stays.
    void clear();
    // Reads fileName as the only state of an empty history. False, with the
    // reason, when it cannot be read; then the document holds no image.
    bool load(const QString &fileName, QString *reason);
    // Takes image, which no file holds, as the only state of an empty history; the
    // document then has no path and nothing but pixels to save.
    void loadImage(const QImage &image);
    // Writes the current state with what the opened file carried, keeping a
    // JPEG's untouched blocks. False, with the reason, when it cannot.
    bool save(const QString &fileName, QString *reason, ImageFile::WriteReport *report) const;
    // Takes fileName's canonical path as the document's.
    void setPath(const QString &fileName);

    // A fill's result as the new current and last state. False when memory ran
    // out; then nothing changed.
    bool append(const FillPatch &patch);
    bool canUndo() const { return states.canUndo(); }
    bool canRedo() const { return states.canRedo(); }
    bool undo();
    bool redo();

signals:
    // The current image was replaced, or changed in place by undo, redo or a fill.
    void imageChanged();
    // What can be undone or redone may have changed.
    void historyChanged();

private:
    ImageHistory states;
    Photo opened; // its image stays null: the history holds the pixels
    QString filePath;
};

#endif
