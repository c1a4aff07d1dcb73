// The page's one style sheet, in cascade order: faces, tokens, base rules, shared layout.
import "./fonts";
import "./tokens.css";
import "./base.css";
import "./layout.css";
import "./sidebar.css";
