class Shared {
  public int Count(string s) { return s.size(); }
};
