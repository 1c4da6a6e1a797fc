#pragma once

// Names of the values in the settings store, spelled as the console has always stored them
// (misspellings included: other installations already hold values under these names).
// Beside each name: its kind and the default its readers use. A name marked "prefix" is followed
// by the text named in its comment; the store keeps such composed names safe whatever they hold.
namespace SettingName {

// Login, per database server
inline constexpr char ManagerName[] = "ManagerName"; // prefix + database server address (text)
// Prefix + database server address: the key of the remembered password in the secret store;
// never a value of the settings store.
inline constexpr char ManagerPasssowrd[] = "ManagerPasssowrd";

// Accounts
inline constexpr char Color[] = "Color"; // prefix + account login (integer colour, -1)
inline constexpr char TimeOrderScalper[] = "TimeOrderScalper";     // integer, 10
inline constexpr char CountOrdersScalper[] = "CountOrdersScalper"; // integer, 200 (report: 10)
inline constexpr char RatioOrderScalper[] = "RatioOrderScalper";   // integer, 30
inline constexpr char RatioEqDep[] = "RatioEqDep";                 // integer, 30 (dialog: 25)
inline constexpr char ForLastDayScalper[] = "ForLastDayScalper";   // integer, 10

// Main window frame
inline constexpr char SelectActivePage[] = "SelectActivePage"; // integer, -1
inline constexpr char ShowTrade[] = "ShowTrade";               // text "on"/"off"
inline constexpr char LeftMainManager[] = "LeftMainManager";   // integers, -1 = not stored
inline constexpr char TopMainManager[] = "TopMainManager";
inline constexpr char WidthMainManager[] = "WidthMainManager";
inline constexpr char HeightMainManager[] = "HeightMainManager";
inline constexpr char MaximizedMainManager[] = "MaximizedMainManager"; // 1 maximized, 0 not
inline constexpr char SplitterMain[] = "SplitterMain";
inline constexpr char SplitterDealingMain[] = "SplitterDealingMain";
inline constexpr char SplitterDealingUser[] = "SplitterDealingUser";
inline constexpr char SplitterClearigUser[] = "SplitterClearigUser";
inline constexpr char PanelLoLeft[] = "PanelLoLeft"; // integer, read only
inline constexpr char PageControlMain_ActivePage[] = "PageControlMain_ActivePage"; // integer, 0

// Trading view
inline constexpr char TrademainSrc[] = "TrademainSrc";                         // text
inline constexpr char SetupTradeOrder[] = "SetupTradeOrder";                   // text
inline constexpr char LinkOnOff[] = "LinkOnOff";                               // text "on"/"off"
inline constexpr char ATypeTrade[] = "ATypeTrade";                             // flag, on
inline constexpr char BTypeTrade[] = "BTypeTrade";                             // flag, on
inline constexpr char TypeFIXView[] = "TypeFIXView";                           // integer, 0
inline constexpr char SelectActivePageClearing[] = "SelectActivePageClearing"; // integer, -1
inline constexpr char HistoryDayCL[] = "HistoryDayCL";                         // integer, 3
// Sort column (integer, -1) and direction (integer, 0) of the grids
inline constexpr char AdvStringGridMainPosition_sort_index[] =
    "AdvStringGridMainPosition_sort_index";
inline constexpr char AdvStringGridTradeOrders_sort_index[] = "AdvStringGridTradeOrders_sort_index";
inline constexpr char AdvStringGridTradeMain_sort_index[] = "AdvStringGridTradeMain_sort_index";
inline constexpr char AdvStringGridFIXOrders_sort_index[] = "AdvStringGridFIXOrders_sort_index";
inline constexpr char AdvStringGridMainPosition_sort_direct[] =
    "AdvStringGridMainPosition_sort_direct";
inline constexpr char AdvStringGridTradeOrders_sort_direct[] =
    "AdvStringGridTradeOrders_sort_direct";
inline constexpr char AdvStringGridTradeMain_sort_direct[] = "AdvStringGridTradeMain_sort_direct";
inline constexpr char AdvStringGridFIXOrders_sort_direct[] = "AdvStringGridFIXOrders_sort_direct";

// Accounts view
inline constexpr char FormSourceUser[] = "FormSourceUser";         // text
inline constexpr char EditAccaunt_search[] = "EditAccaunt_search"; // text
inline constexpr char ShowReadOnly[] = "ShowReadOnly";             // flags, on
inline constexpr char ShowNeverTraded[] = "ShowNeverTraded";
inline constexpr char ShowNegativeBalance[] = "ShowNegativeBalance";
inline constexpr char ShowCreditIssued[] = "ShowCreditIssued";
inline constexpr char ShowZeroBalance[] = "ShowZeroBalance";
inline constexpr char ShowDisabled[] = "ShowDisabled";
inline constexpr char ShowNoOpenTrades[] = "ShowNoOpenTrades";
inline constexpr char AdvStringGridUser_sort_index[] = "AdvStringGridUser_sort_index";   // -1
inline constexpr char AdvStringGridUser_sort_direct[] = "AdvStringGridUser_sort_direct"; // 0

// Exposure and its orders window (flags, on)
inline constexpr char ATypeExp[] = "ATypeExp";
inline constexpr char BTypeExp[] = "BTypeExp";
inline constexpr char ATypeOrder[] = "ATypeOrder";
inline constexpr char BTypeOrder[] = "BTypeOrder";

// Groups, copier and ticks views
inline constexpr char BoxGroupMT4[] = "BoxGroupMT4";               // text
inline constexpr char SourceCopyMaster[] = "SourceCopyMaster";     // text
inline constexpr char SourceCopySlave[] = "SourceCopySlave";       // text
inline constexpr char SourceTick[] = "SourceTick";                 // integer, PK_SOURCE
inline constexpr char SourceSymbolTick[] = "SourceSymbolTick";     // text
inline constexpr char SelectDateTick[] = "SelectDateTick";         // date text
inline constexpr char SelectTimeTick[] = "SelectTimeTick";         // time text
inline constexpr char SelectIntervalTick[] = "SelectIntervalTick"; // integer minutes, 2 (query: 1)

// Server log
inline constexpr char CountLog[] = "CountLog";       // integer, 10000
inline constexpr char CountLogDay[] = "CountLogDay"; // integer, 5
inline constexpr char OnlyWord[] = "OnlyWord";       // flag, off
inline constexpr char WorkMessage[] = "WorkMessage"; // texts "on"/"off"
inline constexpr char CopyMessage[] = "CopyMessage";
inline constexpr char ErrorMessage[] = "ErrorMessage";
inline constexpr char WarningMessage[] = "WarningMessage";
inline constexpr char RiskMessage[] = "RiskMessage";
inline constexpr char FilterGroupBridgeOnOff[] = "FilterGroupBridgeOnOff";
inline constexpr char FiltrClearingUserOnOff[] = "FiltrClearingUserOnOff";
inline constexpr char FilterFastLog[] = "FilterFastLog"; // list

// Order tickets
inline constexpr char Select_value_[] = "Select_value_";   // prefix + source name (volume × 100)
inline constexpr char Select_symbol_[] = "Select_symbol_"; // prefix + source name (text)
inline constexpr char CommentCount[] = "CommentCount";     // integer
inline constexpr char CommentOrder[] = "CommentOrder";     // prefix + index from 0 (text)

// Source editor and source symbol mapping
inline constexpr char GroupSourceSpred[] = "GroupSourceSpred"; // integers
inline constexpr char GroupSourceSpredFIX[] = "GroupSourceSpredFIX";
inline constexpr char GroupSourcePacketFIX[] = "GroupSourcePacketFIX";
inline constexpr char BoxGroupSource[] = "BoxGroupSource"; // text
// Last-price selection dialog
inline constexpr char ShowRest[] = "ShowRest";             // flag, on
inline constexpr char CurrencyPairs[] = "CurrencyPairs";   // flag, on
inline constexpr char OnlyRealSymbol[] = "OnlyRealSymbol"; // flag, off
inline constexpr char suff[] = "suff";                     // text

// Group setup
inline constexpr char SelectActivePagegroupSetup[] = "SelectActivePagegroupSetup"; // integer, -1
inline constexpr char GroupSourceClearing[] = "GroupSourceClearing";               // integer

// Account trades window
inline constexpr char HistoryDay[] = "HistoryDay";             // integer, 3
inline constexpr char AllHistory[] = "AllHistory";             // flag, off
inline constexpr char ControlTradesAcc[] = "ControlTradesAcc"; // integer, 0
inline constexpr char SelectMainReportHistProfitAcc[] = "SelectMainReportHistProfitAcc"; // integer
inline constexpr char LeftTradesManager[] = "LeftTradesManager";     // integer, 300
inline constexpr char TopTradesManager[] = "TopTradesManager";       // integer, 200
inline constexpr char WidthTradesManager[] = "WidthTradesManager";   // integer, 800
inline constexpr char HeightTradesManager[] = "HeightTradesManager"; // integer, 600

// Filters; the per-dialog names are followed by the dialog's short name
inline constexpr char TypeShowClearing[] = "TypeShowClearing"; // integer, 0
inline constexpr char Count_filter[] = "Count_filter";         // prefix (integer, 0)
inline constexpr char select_filter[] = "select_filter";       // prefix (integer, 0)
inline constexpr char start_login[] = "start_login";           // prefix (integer, 0)
inline constexpr char maska_name[] = "maska_name";             // prefix (text)
inline constexpr char Name_filter_[] = "Name_filter_";   // prefix + short name + "_" + index (text)
inline constexpr char Param_filter_[] = "Param_filter_"; // prefix + short name + "_" + index (text)
inline constexpr char ClearingShowAllOrders[] = "ClearingShowAllOrders"; // flag, on
inline constexpr char ClearingUserServer[] = "ClearingUserServer";       // text
inline constexpr char WidthFiltrErrorNew[] = "WidthFiltrErrorNew";       // integer, 502
inline constexpr char HeightFiltrErrorNew[] = "HeightFiltrErrorNew";     // integer, 435
inline constexpr char WidthGroupDealing[] = "WidthGroupDealing";         // integer, 502
inline constexpr char HeightGroupDealing[] = "HeightGroupDealing";       // integer, 435

// Performance and scalper reports
inline constexpr char SelectMainReportPerformance[] = "SelectMainReportPerformance"; // integer, 0
inline constexpr char SelectMainReportScalpers[] = "SelectMainReportScalpers";       // integer, 0
inline constexpr char SelectSortReportPerfomance[] = "SelectSortReportPerfomance";   // integer, -1
inline constexpr char SelectSortReportScalpers[] = "SelectSortReportScalpers";       // integer, -1
inline constexpr char SelectStartReportPerformance[] = "SelectStartReportPerformance"; // date text
inline constexpr char SelectFinishReportPerformance[] = "SelectFinishReportPerformance";
inline constexpr char SelectStartReportScalpers[] = "SelectStartReportScalpers";
inline constexpr char SelectFinishReportScalpers[] = "SelectFinishReportScalpers";

// Common report and monitoring
inline constexpr char SelectMainReportCommon[] = "SelectMainReportCommon";     // integer, 0
inline constexpr char SelectStartReportCommon[] = "SelectStartReportCommon";   // date text
inline constexpr char SelectFinishReportCommon[] = "SelectFinishReportCommon"; // date text
inline constexpr char SelectMainMonitoring[] = "SelectMainMonitoring";         // integer, 0
inline constexpr char SelectStartMonitor[] = "SelectStartMonitor";             // date text
inline constexpr char SelectFinishMonitor[] = "SelectFinishMonitor";           // date text

// History windows
inline constexpr char IntervalFrom[] = "IntervalFrom";                             // integer, 0
inline constexpr char IntervalTo[] = "IntervalTo";                                 // integer, 100
inline constexpr char SelectMainReportHistProfit[] = "SelectMainReportHistProfit"; // integer, 3

// Trade export
inline constexpr char SelectMainReportExportTrade[] = "SelectMainReportExportTrade"; // integer, 0
inline constexpr char FiltFastTradeOrder[] = "FiltFastTradeOrder";                   // text
inline constexpr char FiltFastTradeUser[] = "FiltFastTradeUser";                     // text
inline constexpr char LeftExportTrade[] = "LeftExportTrade";                         // integers
inline constexpr char TopExportTrade[] = "TopExportTrade";
inline constexpr char WidthExportTrade[] = "WidthExportTrade";
inline constexpr char HeightExportTrade[] = "HeightExportTrade";


// Defaults of values that more than one place reads. Where a reader once had a default of its own
// (the scalper report's 10 trades, the special settings' 25 %, the tick query's 1 minute), the
// value the flags and views start with is used everywhere, so one setting never means two things.
inline constexpr int DefaultTimeOrderScalper = 10;
inline constexpr int DefaultCountOrdersScalper = 200;
inline constexpr int DefaultRatioOrderScalper = 30;
inline constexpr int DefaultRatioEqDep = 30;
inline constexpr int DefaultForLastDayScalper = 10;
inline constexpr int DefaultSelectIntervalTick = 2;

} // namespace SettingName
