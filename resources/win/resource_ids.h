// Identifiers of the executable's Windows resources, shared by the .rc
// script and the host code.
#pragma once

#define hostMenuHelp 101
#define hostMenuHelpDebug 103

#define hostDlgOpenTableX 110
#define hostDlgOpenTable 1530
#define hostDlgImportDataSet 1531
#define hostDlgPrefsDir 1536
#define hostDlgSaveTable 1539
#define hostDlgSaveTableX 1544
#define hostDlgTransportX 1545
#define hostDlgPrefsDirX 1547
#define hostDlgImportText 1538
#define hostDlgImportTextX 1546
#define hostDlgTextImportOptions 132

// Commands of the accelerator table and the Help class menus.
#define hostCmdAbout 128
#define hostCmdHelpContents 129
#define hostCmdHelpSearch 130
#define hostCmdHelpOnHelp 131
#define hostCmdExit 150
#define hostDlgChooseFont 1542
#define hostDlgCommSettings 133
