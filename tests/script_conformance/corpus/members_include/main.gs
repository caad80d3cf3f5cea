include "shared.gs"
class Tank {
  string label = "tank";
  int level = 7;
  Shared shared;
  public int Fill(string more) {
    label = label + more + level;
    return shared.Count(label);
  }
};
