export type {
  BoardColorKey, CardLabel, CardSnapshot, ColumnSnapshot, BoardSnapshot, BoardSummary, CardFields, CardPatch,
  BoardSpec, ColumnSpec, CardSpec,
} from "./records";
export { boardColors, labelColorKeys, boardColor, validColorKey } from "./colors";
export {
  boardsMap,
  newBoardItemId,
  cardSnapshot,
  createBoard,
  createBoardFromSpec,
  appendColumns,
  deleteBoard,
  renameBoard,
  addColumn,
  renameColumn,
  deleteColumn,
  setColumnColor,
  moveColumn,
  addCard,
  updateCard,
  setCardDone,
  deleteCard,
  moveCard,
  getBoard,
  listBoards,
} from "./model";
export { useBoardsVersion } from "./hooks";
export {
  formatIsoDate, todayIso, parseIsoDate, addDays, diffDays, formatShortDate, formatCardDate, isOverdue, isDueSoon,
} from "./dates";
export {
  checklistPattern, checklistProgress, listChecklist, toggleChecklistItem, appendChecklistItem,
  type ChecklistItem, type ChecklistProgress,
} from "./checklist";
export {
  cardStats, columnStats, allCards, allBoardCards, boardsStats, upcomingDueCards,
  type CardStats, type ColumnStat, type BoardCardRef,
} from "./stats";
export { StatTile, BarChart, ProgressBar, StackedBar, progressPercent, type StatTone, type ChartItem } from "./charts";
export { boardPrintHtml, escapeBoardHtml } from "./boardPrint";
export {
  ganttDayWidth, ganttLabelWidth, ganttItems, dateRange, barGeometry, draggedDates, dragDays, dragMode,
  type GanttItem, type GanttDragMode,
} from "./ganttLayout";
