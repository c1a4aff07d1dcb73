import { PrinterIcon } from "../ui/icons";
import { exportProgressText, useExportProgress } from "./exportProgress";

/**
 * The header button of the board and timeline views: it shows the export running (with its progress in
 * its tooltip) and takes no click until it has ended.
 */
export function ExportPdfButton({ onExport }: { onExport: () => void }) {
  const progress = useExportProgress();
  const label = progress.running ? exportProgressText(progress) : "Exporter en PDF";
  return (
    <button
      type="button"
      className={progress.running ? "icon-btn pdf-export-busy" : "icon-btn"}
      title={label}
      aria-label="Exporter en PDF"
      aria-busy={progress.running}
      disabled={progress.running}
      onClick={onExport}
    >
      <PrinterIcon />
    </button>
  );
}
