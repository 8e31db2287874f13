// Line icons of the library and the viewer: 24-unit view box, stroked in the current colour.
import type { ReactNode } from "react";
import { Icon as LineIcon } from "../App/icons";

// The frame's line icon, at the library's smaller default size.
function Icon({ size = 14, children }: { size?: number; children: ReactNode }) {
  return <LineIcon size={size}>{children}</LineIcon>;
}

type P = { size?: number };

export const DocIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5" />
  </Icon>
);
export const NotesIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5M9 13h6M9 17h6" />
  </Icon>
);
export const FolderIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
  </Icon>
);
export const ChevronIcon = ({ size = 12 }: P) => (
  <Icon size={size}>
    <path d="m9 6 6 6-6 6" />
  </Icon>
);
export const PinIcon = ({ size = 12 }: P) => (
  <Icon size={size}>
    <path d="M9 4h6l-1 6 3 3v2H7v-2l3-3z" />
    <path d="M12 15v5" />
  </Icon>
);
export const TrashIcon = ({ size = 12 }: P) => (
  <Icon size={size}>
    <path d="M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3" />
  </Icon>
);
export const PlusIcon = ({ size = 12 }: P) => (
  <Icon size={size}>
    <path d="M12 5v14M5 12h14" />
  </Icon>
);
export const ClockIcon = ({ size }: P) => (
  <Icon size={size}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7v5l3 2" />
  </Icon>
);
export const CardsIcon = ({ size }: P) => (
  <Icon size={size}>
    <rect x="3" y="7" width="14" height="13" rx="2" />
    <path d="M7 4h12a2 2 0 0 1 2 2v10" />
  </Icon>
);
export const QuoteIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M7 7H4v6h4v-2c0 2-1 4-3 5M17 7h-3v6h4v-2c0 2-1 4-3 5" />
  </Icon>
);
export const EyeIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z" />
    <circle cx="12" cy="12" r="3" />
  </Icon>
);
export const BookIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M4 19.5V5a2 2 0 0 1 2-2h13v16H6.5A2.5 2.5 0 0 0 4 21.5v-2z" />
    <path d="M4 19.5A2.5 2.5 0 0 1 6.5 17H19" />
  </Icon>
);
export const CloudIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M7 18a4 4 0 0 1-.5-8A6 6 0 0 1 18 9a4.5 4.5 0 0 1-.5 9z" />
  </Icon>
);
export const UploadIcon = ({ size = 28 }: P) => (
  <Icon size={size}>
    <path d="M12 16V4M7 9l5-5 5 5M4 16v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3" />
  </Icon>
);
export const WarnIcon = ({ size = 12 }: P) => (
  <Icon size={size}>
    <path d="M12 3 2 20h20z" />
    <path d="M12 10v4M12 17v.5" />
  </Icon>
);
export const CheckIcon = ({ size = 12 }: P) => (
  <Icon size={size}>
    <path d="m5 12 5 5 9-10" />
  </Icon>
);
export const CloseIcon = ({ size = 14 }: P) => (
  <Icon size={size}>
    <path d="M6 6l12 12M18 6 6 18" />
  </Icon>
);
export const MinusIcon = ({ size = 14 }: P) => (
  <Icon size={size}>
    <path d="M5 12h14" />
  </Icon>
);
export const CaretDownIcon = ({ size = 10 }: P) => (
  <Icon size={size}>
    <path d="m6 9 6 6 6-6" />
  </Icon>
);
export const PenIcon = ({ size = 14 }: P) => (
  <Icon size={size}>
    <path d="M4 20h4L19 9l-4-4L4 16z" />
    <path d="m14 6 4 4" />
  </Icon>
);
export const NoteAddIcon = ({ size = 14 }: P) => (
  <Icon size={size}>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5M12 11v6M9 14h6" />
  </Icon>
);
export const DownloadIcon = ({ size = 14 }: P) => (
  <Icon size={size}>
    <path d="M12 4v12M7 11l5 5 5-5M4 20h16" />
  </Icon>
);
export const SidebarIcon = ({ size = 14 }: P) => (
  <Icon size={size}>
    <rect x="3" y="4" width="18" height="16" rx="2" />
    <path d="M9 4v16" />
  </Icon>
);
export const PanelRightIcon = ({ size = 14 }: P) => (
  <Icon size={size}>
    <rect x="3" y="4" width="18" height="16" rx="2" />
    <path d="M15 4v16" />
  </Icon>
);
