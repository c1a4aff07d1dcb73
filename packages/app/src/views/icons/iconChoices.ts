import {
  Archive, Bell, Bookmark, BookOpen, Bot, Box, Brain, Briefcase, Bug, Calendar, Camera, Car, ChartColumn, ChefHat,
  CircleCheck, Clipboard, Cloud, Code, Coffee, Compass, Cpu, CreditCard, Database, Dumbbell, File, FileText, Flag,
  Flame, Folder, Gamepad2, Gift, Globe, GraduationCap, HardDrive, Heart, House, Image, Key, Laptop, Leaf, Lightbulb,
  Link, List, Lock, Mail, Map as MapIcon, MessageSquare, Mic, Monitor, Moon, Music, Network, Notebook, Package, Palette,
  PenTool, Phone, Plane, Puzzle, Rocket, Router, Scale, Search, Server, Settings, Shield, ShoppingCart, Smartphone,
  Sparkles, Star, Sun, Table, Tag, Target, Terminal, Trophy, Truck, Users, Wallet, Wifi, Wrench, Zap,
  type LucideIcon,
} from "lucide-react";
import { foldForSearch } from "../../markdown/foldForSearch";

/** A note icon from the icon set: its stored name, what draws it and the French words that find it. */
export interface IconChoice {
  name: string;
  Icon: LucideIcon;
  keywords: string;
}

const row = (name: string, Icon: LucideIcon, keywords: string): IconChoice => ({ name, Icon, keywords });

// Stored names are part of saved notes: never rename one (BarChart3 and Home keep their older names).
export const iconChoices: readonly IconChoice[] = [
  row("FileText", FileText, "note document texte page"),
  row("Notebook", Notebook, "carnet cahier journal"),
  row("BookOpen", BookOpen, "livre lecture documentation"),
  row("Bookmark", Bookmark, "marque-page signet favori"),
  row("Star", Star, "étoile favori important"),
  row("Flag", Flag, "drapeau jalon objectif"),
  row("Target", Target, "cible objectif but"),
  row("CircleCheck", CircleCheck, "validé terminé fait coche"),
  row("Clipboard", Clipboard, "presse-papiers checklist liste"),
  row("List", List, "liste tâches éléments"),
  row("Table", Table, "tableau grille données"),
  row("Calendar", Calendar, "calendrier date agenda planning"),
  row("Lightbulb", Lightbulb, "ampoule idée astuce"),
  row("Brain", Brain, "cerveau réflexion mémoire"),
  row("Sparkles", Sparkles, "ia magie"),
  row("Bot", Bot, "robot ia agent"),
  row("Rocket", Rocket, "fusée lancement projet"),
  row("Zap", Zap, "éclair rapide énergie"),
  row("Flame", Flame, "flamme urgent feu"),
  row("Trophy", Trophy, "trophée victoire réussite"),
  row("Puzzle", Puzzle, "puzzle"),
  row("Server", Server, "serveur infrastructure"),
  row("Database", Database, "base de données sql"),
  row("HardDrive", HardDrive, "disque stockage sauvegarde"),
  row("Cloud", Cloud, "nuage cloud hébergement"),
  row("Network", Network, "réseau topologie"),
  row("Router", Router, "routeur réseau"),
  row("Wifi", Wifi, "wifi sans fil connexion"),
  row("Shield", Shield, "bouclier sécurité protection"),
  row("Lock", Lock, "cadenas verrou sécurité privé"),
  row("Key", Key, "clé accès mot de passe"),
  row("Terminal", Terminal, "terminal console commande shell"),
  row("Code", Code, "code programmation développement"),
  row("Bug", Bug, "bogue bug anomalie"),
  row("Cpu", Cpu, "processeur matériel puce"),
  row("Monitor", Monitor, "écran moniteur ordinateur"),
  row("Laptop", Laptop, "ordinateur portable"),
  row("Smartphone", Smartphone, "téléphone mobile portable"),
  row("Settings", Settings, "réglages paramètres configuration"),
  row("Wrench", Wrench, "clé outil réparation maintenance"),
  row("Package", Package, "paquet colis livraison"),
  row("Box", Box, "boîte carton"),
  row("Archive", Archive, "archive classement"),
  row("Folder", Folder, "dossier classement"),
  row("File", File, "fichier document"),
  row("Image", Image, "image photo illustration"),
  row("Camera", Camera, "appareil photo caméra"),
  row("Music", Music, "musique son chanson"),
  row("Mic", Mic, "micro voix enregistrement podcast"),
  row("MessageSquare", MessageSquare, "message discussion commentaire"),
  row("Mail", Mail, "courriel mail e-mail lettre"),
  row("Phone", Phone, "téléphone appel"),
  row("Bell", Bell, "cloche notification rappel alerte"),
  row("Users", Users, "utilisateurs équipe personnes"),
  row("Briefcase", Briefcase, "mallette travail affaires"),
  row("Wallet", Wallet, "portefeuille argent budget"),
  row("CreditCard", CreditCard, "carte bancaire paiement"),
  row("ShoppingCart", ShoppingCart, "panier courses achats"),
  row("BarChart3", ChartColumn, "graphique statistiques"),
  row("Scale", Scale, "balance justice droit"),
  row("GraduationCap", GraduationCap, "études école formation diplôme"),
  row("Home", House, "maison accueil"),
  row("Map", MapIcon, "carte plan itinéraire"),
  row("Compass", Compass, "boussole orientation exploration"),
  row("Globe", Globe, "monde globe international web"),
  row("Plane", Plane, "avion voyage vol"),
  row("Car", Car, "voiture auto trajet"),
  row("Truck", Truck, "camion transport livraison"),
  row("Heart", Heart, "cœur santé"),
  row("Dumbbell", Dumbbell, "haltère sport musculation"),
  row("ChefHat", ChefHat, "cuisine recette chef"),
  row("Coffee", Coffee, "café pause"),
  row("Leaf", Leaf, "feuille nature plante écologie"),
  row("Sun", Sun, "soleil été jour"),
  row("Moon", Moon, "lune nuit"),
  row("Palette", Palette, "palette couleurs art design"),
  row("PenTool", PenTool, "plume dessin design écriture"),
  row("Gamepad2", Gamepad2, "jeu"),
  row("Gift", Gift, "cadeau anniversaire"),
  row("Link", Link, "lien url"),
  row("Tag", Tag, "étiquette tag"),
  row("Search", Search, "recherche loupe"),
];

export const iconComponentsByName: ReadonlyMap<string, LucideIcon> = new Map(iconChoices.map((c) => [c.name, c.Icon]));

export const iconColors: readonly { name: string; color: string }[] = [
  { name: "texte", color: "var(--text)" },
  { name: "gris", color: "var(--text-2)" },
  { name: "cobalt", color: "var(--cobalt-500)" },
  { name: "info", color: "var(--info)" },
  { name: "jaune", color: "#F2C230" },
  { name: "orange", color: "#E8833A" },
  { name: "rouge", color: "#E5484D" },
  { name: "vert", color: "#3E8E5A" },
  { name: "turquoise", color: "#2DD4BF" },
  { name: "violet", color: "#9B8CFF" },
];

export function iconColor(name: string | undefined): string {
  return iconColors.find((c) => c.name === name)?.color ?? "var(--text)";
}

export const emojiGroups: readonly { name: string; emoji: readonly string[] }[] = [
  { name: "Fréquents", emoji: ["📝", "📌", "⭐", "✅", "🚀", "💡", "🔥", "🎯", "📅", "📊", "🔒", "🛠️", "💻", "🖥️", "🗄️", "☁️", "🌐", "📦", "📁", "📚"] },
  { name: "Travail", emoji: ["💼", "📈", "📉", "🧾", "🗂️", "📎", "🖊️", "✏️", "📋", "🗒️", "📆", "⏰", "🧮", "🏷️", "🔖", "📣", "📢", "🤝", "👥", "🏢"] },
  { name: "Technique", emoji: ["⚙️", "🔧", "🔨", "🧰", "🔌", "🔋", "💾", "🖨️", "⌨️", "🖱️", "📡", "🛰️", "🧪", "🧬", "🤖", "🐛", "🔐", "🔑", "🛡️", "🧱"] },
  { name: "Vie", emoji: ["🏠", "🍳", "☕", "🏋️", "🚴", "🏃", "🧘", "🎵", "🎮", "🎨", "📷", "✈️", "🚗", "🌱", "🌞", "🌙", "❤️", "🎁", "🛒", "💰"] },
  { name: "Symboles", emoji: ["❗", "❓", "⚠️", "🚧", "⛔", "✔️", "❌", "➕", "🔁", "🔄", "🆕", "🔴", "🟠", "🟡", "🟢", "🔵", "🟣", "⚫", "⚪", "🟤"] },
];

export const iconPrefix = "lucide:";

/** An icon value's parts: the icon's name and colour for a "lucide:" value, else the emoji text. */
export function parseIconValue(value: string): { kind: "icon"; name: string; color: string | undefined } | { kind: "emoji"; text: string } {
  if (!value.startsWith(iconPrefix)) return { kind: "emoji", text: value };
  const parts = value.split(":");
  return { kind: "icon", name: parts[1] ?? "", color: parts[2] };
}

export function iconValue(name: string, color: string): string {
  return `${iconPrefix}${name}:${color}`;
}

/** Trimmed, lower case, without accents: "Réseau" and "reseau" fold alike. */
export function foldSearch(text: string): string {
  return foldForSearch(text.trim());
}

const searchable = iconChoices.map((c) => ({ choice: c, text: foldSearch(`${c.name} ${c.keywords}`) }));

export function matchIcons(query: string): IconChoice[] {
  const q = foldSearch(query);
  return searchable.filter((s) => q === "" || s.text.includes(q)).map((s) => s.choice);
}
