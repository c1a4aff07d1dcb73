import type { PropertyType } from "../../store";
import { CalendarIcon, CheckIcon, HashIcon, ListIcon, TypeIcon, type IconComponent } from "../../ui/icons";

export const propertyTypeIcons: Readonly<Record<PropertyType, IconComponent>> = Object.freeze({
  text: TypeIcon,
  number: HashIcon,
  checkbox: CheckIcon,
  date: CalendarIcon,
  list: ListIcon,
});
