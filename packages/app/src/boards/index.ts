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
