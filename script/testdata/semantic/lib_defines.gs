class Lib
{
  public define int Size = 3 * 4;
  public define float Half = 1;
  public define string Name = 7;
  public define int Whole = 2.75;
  void Broken(void) { undeclared = 1; return 5; }
};
