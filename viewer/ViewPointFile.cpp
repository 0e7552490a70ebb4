// View-point files (*.cmrbin): the image of the modelview, projection, line width and zoom that
// F8 keeps and F9 restores.
#include "ViewPointFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Offsets of the record's fields in the file.
constexpr std::size_t kOffDefault = 4;
constexpr std::size_t kOffModelView = 8;
constexpr std::size_t kOffProjection = 72;
constexpr std::size_t kOffLineWidth = 136;
constexpr std::size_t kOffZoomDivisor = 140;

// Little-endian single-precision values, whatever the machine.
void PutFloat(unsigned char* pby, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  for (int i = 0; i < 4; ++i) {
    pby[i] = static_cast<unsigned char>(u >> (8 * i));
  }
}

float GetFloat(const unsigned char* pby) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) {
    u |= static_cast<std::uint32_t>(pby[i]) << (8 * i);
  }
  float f;
  std::memcpy(&f, &u, sizeof(f));
  return f;
}

// The camera axes are the rows of the rotation part; each must have a length to be normalised.
bool IsUsableModelView(const float (&fModelView)[16]) {
  for (float f : fModelView) {
    if (!std::isfinite(f)) {
      return false;
    }
  }
  for (int iRow = 0; iRow < 3; ++iRow) {
    if (fModelView[iRow] == 0.0f && fModelView[4 + iRow] == 0.0f && fModelView[8 + iRow] == 0.0f) {
      return false;
    }
  }
  return true;
}

// The view keys scale the model by the inverse of the zoom divisor, and the drawing takes the line
// width as it stands: outside their ranges (NaN among them) the window shows no usable picture.
bool IsWithin(float fValue, float fMin, float fMax) { return fValue >= fMin && fValue <= fMax; }

}  // namespace

void EncodeViewPointFile(const ViewPointRecord& record,
                         unsigned char (&byImage)[kViewPointFileSize]) {
  std::memset(byImage, 0, sizeof(byImage));
  byImage[0] = 1;
  byImage[kOffDefault] = record.m_bDefault ? 1 : 0;
  for (int i = 0; i < 16; ++i) {
    PutFloat(byImage + kOffModelView + 4 * i, record.m_fModelView[i]);
    PutFloat(byImage + kOffProjection + 4 * i, record.m_fProjection[i]);
  }
  PutFloat(byImage + kOffLineWidth, record.m_fLineWidth);
  PutFloat(byImage + kOffZoomDivisor, record.m_fZoomDivisor);
}

bool DecodeViewPointFile(const unsigned char* pbyFile, std::size_t szLength,
                         ViewPointRecord& record) {
  // Bytes the file does not reach keep the record's present values.
  unsigned char byImage[kViewPointFileSize];
  EncodeViewPointFile(record, byImage);
  if (szLength > kViewPointFileSize) {
    szLength = kViewPointFileSize;
  }
  if (szLength > kViewPointHeaderSize) {
    std::memcpy(byImage + kViewPointHeaderSize, pbyFile + kViewPointHeaderSize,
                szLength - kViewPointHeaderSize);
  }

  ViewPointRecord loaded = record;
  loaded.m_bDefault = byImage[kOffDefault] != 0;
  for (int i = 0; i < 16; ++i) {
    loaded.m_fModelView[i] = GetFloat(byImage + kOffModelView + 4 * i);
    loaded.m_fProjection[i] = GetFloat(byImage + kOffProjection + 4 * i);
  }
  loaded.m_fLineWidth = GetFloat(byImage + kOffLineWidth);
  loaded.m_fZoomDivisor = GetFloat(byImage + kOffZoomDivisor);
  if (!IsUsableModelView(loaded.m_fModelView) ||
      !IsWithin(loaded.m_fLineWidth, kMinLineWidth, kMaxLineWidth) ||
      !IsWithin(loaded.m_fZoomDivisor, kMinZoomDivisor, kMaxZoomDivisor)) {
    return false;
  }
  record = loaded;
  return true;
}

void WriteViewPointFile(const std::string& strPath, const ViewPointRecord& record) {
  unsigned char byImage[kViewPointFileSize];
  EncodeViewPointFile(record, byImage);
  std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
  if (pFile == nullptr) {
    return;
  }
  std::fwrite(byImage, 1, sizeof(byImage), pFile);
  std::fclose(pFile);
}

bool ReadViewPointFile(const std::string& strPath, ViewPointRecord& record) {
  std::FILE* pFile = std::fopen(strPath.c_str(), "rb");
  if (pFile == nullptr) {
    return false;
  }
  unsigned char byFile[kViewPointFileSize];
  std::size_t szLength = 0;
  while (szLength < sizeof(byFile)) {
    const std::size_t szRead = std::fread(byFile + szLength, 1, sizeof(byFile) - szLength, pFile);
    if (szRead == 0) {
      break;
    }
    szLength += szRead;
  }
  std::fclose(pFile);
  return DecodeViewPointFile(byFile, szLength, record);
}
