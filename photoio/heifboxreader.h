#ifndef HEIFBOXREADER_H
#define HEIFBOXREADER_H

#include <QByteArray>
#include <QtEndian>

// Walking the boxes of a HEIF file that may have been written to mislead:
// every box is checked against the range it may use, so that one that claims
// more bytes than there are ends the walk instead of reading past the file.

// One box inside [from, end) of bytes: its type and payload, or none.
struct HeifBox
{
    QByteArray type;
    qsizetype payload = 0;
    qsizetype end = 0;
};

// The boxes one after another inside [from, end) of bytes.
class HeifBoxReader
{
public:
    HeifBoxReader(const QByteArray &bytes, qsizetype from, qsizetype end) : bytes(bytes), at(from), end(end) {}

    bool next(HeifBox *box)
    {
        if (at + 8 > end)
            return false;
        quint64 size = read32(at);
        qsizetype header = 8;
        if (size == 1) {
            if (at + 16 > end)
                return false;
            size = (quint64(read32(at + 8)) << 32) | read32(at + 12);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        if (size < quint64(header) || size > quint64(end - at))
            return false;
        box->type = bytes.mid(at + 4, 4);
        box->payload = at + header;
        box->end = at + qsizetype(size);
        at = box->end;
        return true;
    }

    // A big-endian number of size bytes (0, 2, 4 or 8) at offset, which the
    // caller has checked lies inside the box.
    quint64 readSized(qsizetype offset, int size) const
    {
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | uchar(bytes[offset + i]);
        return value;
    }
    quint32 read32(qsizetype offset) const { return qFromBigEndian<quint32>(bytes.constData() + offset); }
    quint16 read16(qsizetype offset) const { return qFromBigEndian<quint16>(bytes.constData() + offset); }

private:
    const QByteArray &bytes;
    qsizetype at;
    qsizetype end;
};

#endif
