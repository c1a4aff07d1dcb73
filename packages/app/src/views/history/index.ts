export { restoreSnapshot } from "./restore";
export { VersionHistoryModal, type VersionHistoryModalProps } from "./VersionHistoryModal";
