#ifndef PRODUCTINFO_H
#define PRODUCTINFO_H

// The product's addresses, in one place: the Help command and the About dialog
// both read them.
namespace ProductInfo {

inline constexpr char WebAddress[] = "https://velmend.example.com/";
inline constexpr char SupportEmail[] = "support@velmend.example.com";
inline constexpr char NameAndVersion[] = "Velmend 3.0";
inline constexpr char RightsNotice[] = "Copyright (C) 2026 Ostrel. All rights reserved.";

} // namespace ProductInfo

#endif
