// Every place that prints an error report, with the source name, function, line and condition
// text that its report carries. The reports are part of what the user sees, so they are written
// here once rather than taken from wherever the code happens to live.
#pragma once

namespace Kiv {

// Where a report comes from; pszExpr is the condition that failed (none for a plain report).
struct ReportSite {
  const char* pszFile;
  const char* pszFunction;
  int nLine;
  const char* pszExpr;
};

// The source names that reports print.
inline constexpr const char* kFuncHeader = "KivFunc.h";
inline constexpr const char* kModelSource = "KivModelStructure.cpp";
inline constexpr const char* kModelHeader = "KivModelStructure.h";
inline constexpr const char* kQuaternionHeader = "KivQuaternion.h";
inline constexpr const char* kPointSource = "KivPoint.cpp";
inline constexpr const char* kMainSource = "Pelmarond.cpp";

namespace Site {

inline constexpr const char* kCreate = "KivModelStructure::createBinaryFile";
inline constexpr const char* kBands = "KivModelStructure::readColorRange";
inline constexpr const char* kInit = "KivModelStructure::Init";
inline constexpr const char* kTmpSize = "KivModelStructure::GetTmpFileSize";
inline constexpr const char* kColor = "KivModelStructure::GetColorRange";
inline constexpr const char* kStage = "KivModelStructure::GetStageData";
inline constexpr const char* kAngle = "KivQuaternion::GetAngleRad";

// File helpers
inline constexpr ReportSite kFileSizeOpen = {kFuncHeader, "Kiv::GetFileSize", 38, "ifs.is_open()"};

// Conversion of the result files
inline constexpr ReportSite kCreateBands = {kModelSource, kCreate, 56, "bState"};
inline constexpr ReportSite kCreatePostFail = {kModelSource, kCreate, 79, "!filePostOut.fail()"};
inline constexpr ReportSite kCreatePostOpen = {kModelSource, kCreate, 80, "filePostOut.is_open()"};
inline constexpr ReportSite kCreateEqsFail = {kModelSource, kCreate, 95, "!fileEqsOut.fail()"};
inline constexpr ReportSite kCreateEqsOpen = {kModelSource, kCreate, 96, "fileEqsOut.is_open()"};
inline constexpr ReportSite kCreateTmpFail = {kModelSource, kCreate, 97, "!filePostTmp.fail()"};
inline constexpr ReportSite kCreateTmpOpen = {kModelSource, kCreate, 98, "filePostTmp.is_open()"};
inline constexpr ReportSite kCreateStageSize = {kModelSource, kCreate, 122,
                                                "stage record size <= m_szBuffSize"};
inline constexpr ReportSite kCreateElementCount = {kModelSource, kCreate, 127, "token != nullptr"};
inline constexpr ReportSite kCreateNodeCount = {kModelSource, kCreate, 133, "token != nullptr"};
inline constexpr ReportSite kCreateTime = {kModelSource, kCreate, 139, "token != nullptr"};
inline constexpr ReportSite kCreateResultsStop = {kModelSource, kCreate, 290, nullptr};  // warning
inline constexpr ReportSite kCreateInputFail = {kModelSource, kCreate, 302, "!m_fInput.fail()"};
inline constexpr ReportSite kCreateInputOpen = {kModelSource, kCreate, 303, "m_fInput.is_open()"};
inline constexpr ReportSite kBandTokens = {kModelSource, kBands, 55, "nToken == 5"};
inline constexpr ReportSite kBandsFail = {kModelSource, kBands, 433, "!fileColor.fail()"};
inline constexpr ReportSite kBandsOpen = {kModelSource, kBands, 434, "fileColor.is_open()"};

// Stage store and paging
inline constexpr ReportSite kBuffSlots = {kModelSource, "KivModelStructure::initializeBuff", 327,
                                          "m_szStageCountInBuff > 0"};
inline constexpr ReportSite kStageLoad = {kModelSource, kStage, 387, "bState"};
// A stage asked for without a page buffer cannot be loaded either: the same report.
inline constexpr ReportSite kStageNoBuffer = kStageLoad;
inline constexpr ReportSite kColorBand = {kModelHeader, kColor, 100,
                                          "icolor >= 0 && icolor < m_clr.size()"};
inline constexpr ReportSite kColorComponent = {kModelHeader, kColor, 101, "iRgb >= 0 && iRgb < 3"};
inline constexpr ReportSite kTmpDelete = {kModelHeader, "KivModelStructure::~KivModelStructure",
                                          155, "nState == 0"};
inline constexpr ReportSite kInitConvert = {kModelHeader, kInit, 181, "bState"};
inline constexpr ReportSite kInitBuffer = {kModelHeader, kInit, 187, "bState"};
inline constexpr ReportSite kInitFirstPage = {kModelHeader, kInit, 193, "bState"};
inline constexpr ReportSite kInitOutOfMemory = {kModelHeader, kInit, 196, nullptr};
inline constexpr ReportSite kTmpSizeFail = {kModelHeader, kTmpSize, 251, "!m_fInput.fail()"};
inline constexpr ReportSite kTmpSizeOpen = {kModelHeader, kTmpSize, 252, "m_fInput.is_open()"};

// Geometry values
inline constexpr ReportSite kArcOpposite = {kQuaternionHeader, "KivQuaternion::SetArc", 305,
                                            "rTmp1"};
inline constexpr ReportSite kAngleAbove = {kQuaternionHeader, kAngle, 453, "m_rW <= 1.0"};
inline constexpr ReportSite kAngleBelow = {kQuaternionHeader, kAngle, 454, "m_rW >= - 1.0"};
inline constexpr ReportSite kPointDivide = {kPointSource, "KivPoint::operator /=", 99,
                                            "rDiv != 0.0"};
inline constexpr ReportSite kPointUnit = {kPointSource, "KivPoint::Unit", 117, "rLength"};

// Window commands
inline constexpr ReportSite kMouseButton = {kMainSource, "mouse_click", 410, "button == 0x0001"};

}  // namespace Site
}  // namespace Kiv
