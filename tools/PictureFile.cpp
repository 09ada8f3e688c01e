#include "tools/PictureFile.h"

#include "base/SafeFile.h"

#include <QBuffer>
#include <QImage>
#include <cstring>

bool SavePng(const uint8_t* pixels, int width, int height, int pitch, const QString& path) {
    if (width <= 0 || height <= 0 || !pixels) return false;
    // Format_ARGB32 is the same byte order as the pictures (B, G, R, A in memory).
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + size_t(y) * size_t(pitch), size_t(width) * 4);
    // Encoded in memory, then written all or nothing: a full disk leaves no empty
    // file that looks like a frame, and a FIFO or a device is refused, not written
    // into (QImage's own save reports neither).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    buffer.close();
    return SafeFile::WriteAll(path, bytes) == FileRefusal::None;
}

bool SavePng(const CPicture& picture, const QString& path) {
    return SavePng(picture.data.get(), picture.width, picture.height, picture.width * 4, path);
}
