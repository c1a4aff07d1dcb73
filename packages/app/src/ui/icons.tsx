import type { CSSProperties, SVGProps } from "react";
import {
  Archive, Calendar, ChartColumn, ChartGantt, Check, ChevronRight, Clock, Code, Command, Download, Ellipsis,
  Eye, FileText, Folder, FolderInput, FolderPlus, GripVertical, Hash, History, House, Image, Link, List, LogOut,
  Menu, Mic, Minus, Moon, PanelLeft, PanelRight, Pencil, Pin, Plus, Printer, Search, Settings, Sparkles,
  SquareKanban, Star, Sun, Tag, Target, Trash2, Type, Upload, Waypoints, X,
  type LucideIcon,
} from "lucide-react";

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, "ref" | "width" | "height"> {
  width?: number;
  height?: number;
  filled?: boolean;
}

export type IconComponent = (props: IconProps) => JSX.Element;

/** One size and stroke rule for every icon of the interface; any prop given wins over the defaults. */
export function makeIcon(Icon: LucideIcon): IconComponent {
  function Wrapped({ width, height, filled, ...rest }: IconProps) {
    const size = width ?? height ?? 16;
    return (
      <Icon
        width={size}
        height={size}
        strokeWidth={size >= 24 ? 1.6 : 1.8}
        aria-hidden="true"
        fill={filled ? "currentColor" : "none"}
        {...(rest as object)}
      />
    );
  }
  Wrapped.displayName = `Icon(${Icon.displayName ?? "lucide"})`;
  return Wrapped;
}

export const PlusIcon = makeIcon(Plus);
export const MinusIcon = makeIcon(Minus);
export const TargetIcon = makeIcon(Target);
export const TypeIcon = makeIcon(Type);
export const HashIcon = makeIcon(Hash);
export const ListIcon = makeIcon(List);
export const FileTextIcon = makeIcon(FileText);
export const FolderIcon = makeIcon(Folder);
export const FolderPlusIcon = makeIcon(FolderPlus);
export const StarIcon = makeIcon(Star);
export const PinIcon = makeIcon(Pin);
export const ArchiveIcon = makeIcon(Archive);
export const Trash2Icon = makeIcon(Trash2);
export const SearchIcon = makeIcon(Search);
export const WaypointsIcon = makeIcon(Waypoints);
export const SettingsIcon = makeIcon(Settings);
export const SunIcon = makeIcon(Sun);
export const MoonIcon = makeIcon(Moon);
export const PanelLeftIcon = makeIcon(PanelLeft);
export const PanelRightIcon = makeIcon(PanelRight);
export const XIcon = makeIcon(X);
export const LinkIcon = makeIcon(Link);
export const EllipsisIcon = makeIcon(Ellipsis);
export const DownloadIcon = makeIcon(Download);
export const UploadIcon = makeIcon(Upload);
export const CommandIcon = makeIcon(Command);
export const EyeIcon = makeIcon(Eye);
export const CodeIcon = makeIcon(Code);
export const TagIcon = makeIcon(Tag);
export const PencilIcon = makeIcon(Pencil);
export const FolderInputIcon = makeIcon(FolderInput);
export const SparklesIcon = makeIcon(Sparkles);
export const ImageIcon = makeIcon(Image);
export const PrinterIcon = makeIcon(Printer);
export const SquareKanbanIcon = makeIcon(SquareKanban);
export const MicIcon = makeIcon(Mic);
export const GripVerticalIcon = makeIcon(GripVertical);
export const CheckIcon = makeIcon(Check);
export const ChartGanttIcon = makeIcon(ChartGantt);
export const ChartColumnIcon = makeIcon(ChartColumn);
export const HouseIcon = makeIcon(House);
export const ClockIcon = makeIcon(Clock);
export const HistoryIcon = makeIcon(History);
export const LogOutIcon = makeIcon(LogOut);
export const MenuIcon = makeIcon(Menu);
export const CalendarIcon = makeIcon(Calendar);

const ChevronRightIcon = makeIcon(ChevronRight);

/** The chevron of folders and toggles: turned a quarter when open. */
export function DisclosureChevron({ open, style, ...rest }: IconProps & { open?: boolean }) {
  const turn: CSSProperties = { transform: open ? "rotate(90deg)" : "none", transition: "transform 0.15s" };
  return <ChevronRightIcon style={{ ...turn, ...style }} {...rest} />;
}
